#include "brennik/platform/chip_table/read_chip_table_file.h"

#include "brennik/platform/chip_table/paradox_chip_table.h"

namespace brennik::chip_table {

ChipTableContents readChipTableFile(const std::string& path) {
  ParadoxChipTable table(path);
  const std::unique_ptr<ParadoxCursor> cursor = table.openParadox();
  ChipTableContents contents;
  contents.fieldNames = cursor->fieldNames();
  if (cursor->empty()) return contents;
  for (;;) {
    std::vector<std::string> record;
    for (const std::string& name : contents.fieldNames) record.push_back(cursor->field(name).value_or(std::string()));
    contents.records.push_back(std::move(record));
    if (cursor->atLast()) break;
    cursor->next();
  }
  return contents;
}

}  // namespace brennik::chip_table
