#include "brennik/platform/chip_table/chip_table_editor.h"

#include <algorithm>
#include <set>
#include <utility>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/paradox_field_text.h"
#include "brennik/platform/chip_table/paradox_field_value.h"
#include "brennik/platform/chip_table/read_chip_table_file.h"

namespace brennik::chip_table {
namespace {

constexpr std::size_t kFileType = 0x04;
constexpr unsigned char kKeyedTable = 0;

std::string fieldOf(const ChipRecord& record, std::size_t index) {
  switch (index) {
    case 0: return record.code;
    case 1: return record.name;
    case 2: return record.size;
    case 3: return record.tErase;
    case 4: return record.tWrite;
    default: return record.type;
  }
}

}  // namespace

ChipTableEditor::ChipTableEditor(std::string path) : path_(std::move(path)) {
  identity_ = fileIdentity(path_);
  ParadoxChipTable table(path_);
  const auto cursor = table.openParadox();
  header_ = cursor->header();
  layout_ = cursor->layout();
  fieldNames_ = cursor->fieldNames();
  // A keyed table has an index file beside it that would no longer match.
  if (header_.size() > kFileType && header_[kFileType] == kKeyedTable) {
    throw ChipTableError(path_ + " is a keyed table (it has a primary index); change it with a Paradox tool");
  }
  for (std::size_t i = 0; i < kChipFieldNames.size(); ++i) {
    const auto found = std::find(fieldNames_.begin(), fieldNames_.end(), kChipFieldNames[i]);
    if (found == fieldNames_.end()) {
      throw ChipTableError(path_ + " is not a chip table: it has no field " + std::string(kChipFieldNames[i]));
    }
    chipFields_[i] = static_cast<std::size_t>(found - fieldNames_.begin());
  }
  for (std::uint32_t i = 0; i < layout_.recordCount; ++i) {
    const auto bytes = cursor->recordBytes(i);
    rows_.emplace_back(bytes.begin(), bytes.end());
  }
}

std::string ChipTableEditor::text(const RecordBytes& row, std::size_t field) const {
  const ParadoxField& f = layout_.fields[field];
  return paradoxFieldText(f, std::span<const unsigned char>(row.data() + f.offset, f.size), decoder_);
}

ChipRecord ChipTableEditor::record(std::size_t index) const {
  const RecordBytes& row = rows_.at(index);
  return {text(row, chipFields_[0]), text(row, chipFields_[1]), text(row, chipFields_[2]),
          text(row, chipFields_[3]), text(row, chipFields_[4]), text(row, chipFields_[5])};
}

std::vector<ChipRecord> ChipTableEditor::records() const {
  std::vector<ChipRecord> out;
  for (std::size_t i = 0; i < rows_.size(); ++i) out.push_back(record(i));
  return out;
}

std::optional<std::size_t> ChipTableEditor::find(const std::string& code) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (text(rows_[i], chipFields_[0]) == code) return i;
  }
  return std::nullopt;
}

void ChipTableEditor::refuseDuplicate(const std::string& code, std::optional<std::size_t> except) const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i != except && text(rows_[i], chipFields_[0]) == code) {
      const std::string holder = text(rows_[i], chipFields_[1]);
      throw ChipRecordError("Code " + code + " is already in the table (" + holder + ")",
                            ChipRecordError::Reason::CodeTaken, "Code", code, holder);
    }
  }
}

RecordBytes ChipTableEditor::encode(const ChipRecord& checked, const RecordBytes* keep) const {
  // Extra fields keep their bytes; a new record has them empty (all zero is NULL).
  RecordBytes row = keep != nullptr ? *keep : RecordBytes(layout_.recordSize, 0);
  for (std::size_t i = 0; i < chipFields_.size(); ++i) {
    const ParadoxField& field = layout_.fields[chipFields_[i]];
    const auto bytes = paradoxFieldBytes(field, kChipFieldNames[i], fieldOf(checked, i));
    std::copy(bytes.begin(), bytes.end(), row.begin() + static_cast<long>(field.offset));
  }
  return row;
}

void ChipTableEditor::add(const ChipRecord& record) {
  const ChipRecord checked = checkedChipRecord(record);
  refuseDuplicate(checked.code, std::nullopt);
  rows_.push_back(encode(checked, nullptr));
}

void ChipTableEditor::update(std::size_t index, const ChipRecord& record) {
  const ChipRecord checked = checkedChipRecord(record);
  refuseDuplicate(checked.code, index);
  rows_.at(index) = encode(checked, &rows_.at(index));
}

void ChipTableEditor::remove(std::size_t index) { rows_.erase(rows_.begin() + static_cast<long>(index)); }

std::size_t ChipTableEditor::removeCode(const std::string& code) {
  const auto before = rows_.size();
  std::erase_if(rows_, [&](const RecordBytes& row) { return text(row, chipFields_[0]) == code; });
  return before - rows_.size();
}

void ChipTableEditor::replaceAll(const std::vector<ChipRecord>& records) {
  std::vector<RecordBytes> rows;
  std::set<std::string> seen;
  for (const ChipRecord& record : records) {
    const ChipRecord checked = checkedChipRecord(record);
    if (!seen.insert(checked.code).second) {
      throw ChipRecordError("Code " + checked.code + " is listed twice", ChipRecordError::Reason::CodeTwice, "Code",
                            checked.code);
    }
    const auto old = find(checked.code);
    rows.push_back(encode(checked, old ? &rows_[*old] : nullptr));
  }
  rows_ = std::move(rows);
}

void ChipTableEditor::save() {
  const std::vector<unsigned char> bytes = paradoxTableBytes(header_, layout_, rows_);
  std::vector<std::vector<std::string>> expected;
  for (const RecordBytes& row : rows_) {
    std::vector<std::string> texts;
    for (std::size_t f = 0; f < layout_.fields.size(); ++f) texts.push_back(text(row, f));
    expected.push_back(std::move(texts));
  }
  replaceTableFile(
      path_, bytes,
      [&](const std::string& written) {
        // Our reader checks the file and reads every record through pxlib.
        ChipTableContents contents;
        try {
          contents = readChipTableFile(written);
        } catch (const ChipTableError& e) {
          throw ChipTableError(std::string("the new table could not be read back (") + e.what() +
                               "); the old one is left as it was");
        }
        if (contents.fieldNames != fieldNames_ || contents.records != expected) {
          throw ChipTableError("the new table did not read back as written; the old one is left as it was");
        }
      },
      identity_);
  identity_ = fileIdentity(path_);
}

}  // namespace brennik::chip_table
