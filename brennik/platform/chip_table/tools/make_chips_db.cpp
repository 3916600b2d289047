// make-chips-db CSV DB: builds the Paradox chip table from its CSV source.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "brennik/platform/chip_table/paradox_table_writer.h"
#include "brennik/platform/chip_table/tools/chips_csv.h"

namespace {

constexpr const char* kUsage = "usage: make-chips-db CHIPS.CSV CHIPS.DB\n";

int run(const std::filesystem::path& csvPath, const std::filesystem::path& dbPath) {
  using namespace brennik::chip_table;
  std::ifstream csv(csvPath, std::ios::binary);
  if (!csv) {
    std::cerr << "make-chips-db: cannot open " << csvPath.string() << "\n";
    return 1;
  }
  std::vector<ChipsCsvEntry> entries;
  try {
    entries = parseChipsCsv(csv);
  } catch (const ChipsCsvError& e) {
    std::cerr << "make-chips-db: " << csvPath.string() << ": " << e.what() << "\n";
    return 1;
  }
  // Written beside the target and renamed over it, so that a failed run
  // never leaves a half-written table behind.
  const std::filesystem::path partial = dbPath.string() + ".partial";
  try {
    writeParadoxTable(partial.string(), chipTableFields(), chipTableRows(entries));
    std::filesystem::rename(partial, dbPath);
  } catch (const std::exception& e) {
    std::error_code ignored;
    std::filesystem::remove(partial, ignored);
    std::cerr << "make-chips-db: " << dbPath.string() << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  return run(argv[1], argv[2]);
}
