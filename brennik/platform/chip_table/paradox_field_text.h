#pragma once
// The text form of one field of a Paradox record, whatever its type.
#include <span>
#include <string>

#include "brennik/platform/chip_table/paradox_layout.h"
#include "brennik/platform/chip_table/pxlib.h"

namespace brennik::chip_table {

// bytes are the field's own bytes in the record (field.size of them). An
// empty (NULL) field gives the empty text; alpha fields are turned from
// Windows-1251 into UTF-8; numbers are decimal, without a fraction when
// whole. Binary fields (memo, BLOb, OLE, graphic, bytes) give the empty text.
// doc is needed for BCD fields only.
std::string paradoxFieldText(const ParadoxField& field, std::span<const unsigned char> bytes, pxdoc_t* doc);

}  // namespace brennik::chip_table
