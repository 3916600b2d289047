#pragma once
// The text form of one field of a Paradox record, whatever its type.
#include <span>
#include <string>

#include "brennik/platform/chip_table/code_page.h"
#include "brennik/platform/chip_table/paradox_layout.h"

namespace brennik::chip_table {

// bytes are the field's own bytes in the record (field.size of them). An
// empty (NULL) field gives the empty text; alpha fields are turned from
// the table's code page into UTF-8; numbers are decimal, without a fraction when
// whole; a damaged BCD value gives the empty text. Binary fields (memo,
// BLOb, OLE, graphic, bytes) give the empty text.
std::string paradoxFieldText(const ParadoxField& field, std::span<const unsigned char> bytes,
                             const TableCodePage& codePage);

}  // namespace brennik::chip_table
