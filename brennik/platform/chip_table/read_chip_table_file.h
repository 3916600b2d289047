#pragma once
// Reads a whole chip table file with every guard of the reader: the entry
// point for tools and fuzzing. Throws ChipTableError on any damaged input.
#include <span>
#include <string>
#include <vector>

namespace brennik::chip_table {

struct ChipTableContents {
  std::vector<std::string> fieldNames;               // table order, UTF-8
  std::vector<std::vector<std::string>> records;     // each field's text form
};

ChipTableContents readChipTableFile(const std::string& path);

// The same for a table held in memory (through an anonymous in-memory file,
// so every file check runs as it does on disk).
ChipTableContents readChipTableBytes(std::span<const unsigned char> bytes);

}  // namespace brennik::chip_table
