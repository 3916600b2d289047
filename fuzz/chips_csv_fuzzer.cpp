// A CSV file in `brennik-cli chips import`'s place: whatever its bytes, it
// gives chips whose every field the chip table can hold, or ChipsCsvError
// naming a line (or saying there is no header line), never a crash. The rows it gives become table rows.
#include <cctype>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "brennik/platform/chip_table/tools/chips_csv.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<brennik::chip_table::ChipsCsvEntry> entries;
  try {
    entries = brennik::chip_table::parseChipsCsv(input);
  } catch (const brennik::chip_table::ChipsCsvError& error) {
    const std::string what = error.what();
    fuzz::require(what.rfind("line ", 0) == 0 || what == "no header line", "an error names its line");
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
