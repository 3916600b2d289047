#pragma once
// Writes a Paradox table from rows of texts: the chip table's build tool uses
// it, and so do tests that need tables of other shapes.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "brennik/platform/chip_table/paradox_layout.h"

namespace brennik::chip_table {

class ParadoxWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ParadoxFieldSpec {
  std::string name;  // UTF-8
  ParadoxType type = ParadoxType::Alpha;
  int length = 0;    // alpha: bytes (1 to 255); unused otherwise
};

// One text per field, in field order; nullopt leaves the field empty (NULL).
using ParadoxRow = std::vector<std::optional<std::string>>;

// Writes the table to path, replacing any file there. Alpha texts are
// written in Windows-1251, the code page the header names, and cut to the
// field's length; short, long,
// number and currency fields take decimal texts, logical fields "True" or
// "False". Supported types: alpha, short, long, number, currency, logical
// (pxlib writes BCD values wrongly). Throws ParadoxWriteError on a bad value
// or a failed write.
void writeParadoxTable(const std::string& path, const std::vector<ParadoxFieldSpec>& fields,
                       const std::vector<ParadoxRow>& rows);

}  // namespace brennik::chip_table
