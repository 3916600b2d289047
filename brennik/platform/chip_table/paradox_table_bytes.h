#pragma once
// A Paradox table's file put together again from its own header and record
// bytes: everything the header says of the table (field list, types and
// lengths, code page, sort order, table name) is kept as it was; only the
// record count and the block chain are set for the records given.
#include <vector>

#include "brennik/platform/chip_table/paradox_layout.h"

namespace brennik::chip_table {

using RecordBytes = std::vector<unsigned char>;

// `header` is the table's first layout.headerSize bytes; each record is
// layout.recordSize bytes. Blocks are filled in order and chained 1, 2, ...
std::vector<unsigned char> paradoxTableBytes(const std::vector<unsigned char>& header, const ParadoxLayout& layout,
                                             const std::vector<RecordBytes>& records);

}  // namespace brennik::chip_table
