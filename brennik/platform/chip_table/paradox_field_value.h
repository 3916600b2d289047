#pragma once
// A chip record's text put into a Paradox field's record bytes, in the
// field's own type, as a Paradox tool would store it.
#include <string_view>
#include <vector>

#include "brennik/platform/chip_table/code_page.h"
#include "brennik/platform/chip_table/paradox_layout.h"

namespace brennik::chip_table {

// Alpha fields take the text in the table's code page (the one the reader
// decodes); short, long, number, currency and BCD fields take a decimal
// integer. Throws ChipRecordError when the value does not fit the field or
// the field's type cannot hold it.
std::vector<unsigned char> paradoxFieldBytes(const ParadoxField& field, std::string_view utf8Name,
                                             std::string_view text, const TableCodePage& codePage);

}  // namespace brennik::chip_table
