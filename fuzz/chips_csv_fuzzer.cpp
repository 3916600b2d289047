// A CSV file in both readers' place, the build's chip list and `brennik-cli
// chips import`: whatever its bytes, each gives chips whose every field the
// chip table can hold, or an error naming a line (or saying there is no
// header line), never a crash. The list's rows become table rows; what the
// import takes survives an export and a second import unchanged.
#include <cctype>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "brennik/platform/chip_table/chip_record.h"
#include "brennik/platform/chip_table/tools/chip_table_csv.h"
#include "brennik/platform/chip_table/tools/chips_csv.h"
#include "fuzz/fuzz_input.h"

namespace {

namespace ct = brennik::chip_table;

void importReader(const std::string& text) {
  std::istringstream input(text);
  std::vector<ct::NumberedChipRecord> records;
  try {
    records = ct::parseChipRecordsCsv(input);
  } catch (const ct::ChipsCsvError&) {
    return;
  } catch (const ct::ChipRecordError&) {
    return;
  }
  std::vector<ct::ChipRecord> taken;
  for (const auto& r : records) {
    fuzz::require(r.line >= 2, "a record comes after the header line");
    fuzz::require(ct::checkedChipRecord(r.record) == r.record, "a record is taken in its checked form");
    for (const char c : r.record.name) {
      fuzz::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a name holds no control character");
    }
    taken.push_back(r.record);
  }
  std::istringstream again(ct::chipRecordsCsv(taken));
  const auto reread = ct::parseChipRecordsCsv(again);
  fuzz::require(reread.size() == taken.size(), "an export reads back to as many records");
  for (std::size_t i = 0; i < taken.size(); ++i) {
    fuzz::require(reread[i].record == taken[i], "an export reads back to the same records");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  importReader(text);
  std::istringstream input(text);
  std::vector<brennik::chip_table::ChipsCsvEntry> entries;
  try {
    entries = brennik::chip_table::parseChipsCsv(input);
  } catch (const brennik::chip_table::ChipsCsvError& error) {
    const std::string what = error.what();
    fuzz::require(what.rfind("строка ", 0) == 0 || what == "нет строки заголовка", "an error names its line");
    return 0;
  }
  static const std::set<std::string> sizes{"64K", "128K", "256K", "512K", "1M", "2M", "4M", "8M"};
  for (const auto& entry : entries) {
    fuzz::require(entry.code.size() == 4, "a code of four digits");
    for (const char c : entry.code)
      fuzz::require(std::isxdigit(static_cast<unsigned char>(c)) && !std::islower(static_cast<unsigned char>(c)),
                    "a code of upper-case hex digits");
    fuzz::require(sizes.count(entry.size) == 1, "a size text the table knows");
    fuzz::require(entry.tErase >= 0 && entry.tErase <= 255 && entry.tWrite >= 0 && entry.tWrite <= 255,
                  "erase and write codes of one byte");
    fuzz::require(entry.type >= 0 && entry.type <= 65535, "a type of two bytes");
  }
  fuzz::require(brennik::chip_table::chipTableRows(entries).size() == entries.size(), "one table row per chip");
  return 0;
}
