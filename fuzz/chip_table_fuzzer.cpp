// A file in the chip table's place: whatever its bytes, reading it through
// the guarded reader gives its records or ChipTableError, never a crash or a
// hang; a table that reads must also serve a lookup of its first code.
#include <cctype>
#include <cstdint>
#include <fstream>
#include <string>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/program_end.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/read_chip_table_file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/quiet_interaction.h"
#include "fuzz/scratch_dir.h"

namespace {

bool isCode(const std::string& text) {
  if (text.size() != 4) return false;
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

void lookUpFirstCode(const std::string& path, const brennik::chip_table::ChipTableContents& contents) {
  std::size_t codeField = contents.fieldNames.size();
  for (std::size_t i = 0; i < contents.fieldNames.size(); ++i)
    if (contents.fieldNames[i] == "Code") codeField = i;
  if (codeField == contents.fieldNames.size() || contents.records.empty()) return;
  const std::string& code = contents.records.front()[codeField];
  if (!isCode(code)) return;

  brennik::Chip chip;
  chip.firstId = static_cast<std::uint8_t>(std::stoul(code.substr(0, 2), nullptr, 16));
  chip.secondId = static_cast<std::uint8_t>(std::stoul(code.substr(2, 2), nullptr, 16));
  fuzz::FuzzInput noAnswers(nullptr, 0);
  fuzz::QuietInteraction interaction(noAnswers);
  brennik::chip_table::ParadoxChipTable table(path);
  try {
    const bool found = brennik::LookupChip(table, interaction, chip);
    // The stored code may be in lower case, which the lookup never matches.
    fuzz::require(found == (chip.Size != 0), "a found chip has a size");
  } catch (const brennik::ProgramEnd&) {
    fuzz::require(interaction.fatals == 1, "the lookup ends the run only through the fatal box");
  } catch (const brennik::MissingField&) {
    // A table without the lookup's fields is reported by the operation.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (fuzz::scratchDir() / "chips.db").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  brennik::chip_table::ChipTableContents contents;
  try {
    contents = brennik::chip_table::readChipTableFile(path);
  } catch (const brennik::ChipTableError&) {
    return 0;
  }
  for (const auto& record : contents.records)
    fuzz::require(record.size() == contents.fieldNames.size(), "every record has every field");
  lookUpFirstCode(path, contents);
  return 0;
}
