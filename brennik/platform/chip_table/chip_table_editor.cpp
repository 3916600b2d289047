/*
 * Loads a Paradox chip table as its header, field layout and raw record bytes, lets the caller
 * change records in memory, and writes the whole table back on save. A constructor picks the file,
 * takes the lock when changes are allowed, and calls read once. add, update, remove, removeCode
 * and replaceAll change rows_ and keep codes_ in step with it. save writes through write, which
 * only passes the new file once reading it back gives the expected texts. When an installed sample
 * is being edited for the first time, save first copies it to the user's own table.
 */
#include "brennik/platform/chip_table/chip_table_editor.h"

#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <utility>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/paradox_chip_table.h"
#include "brennik/platform/chip_table/paradox_field_text.h"
#include "brennik/platform/chip_table/paradox_field_value.h"
#include "brennik/platform/chip_table/read_chip_table_file.h"
#include "common/complete_file.h"

namespace brennik::chip_table {
namespace {

// Offset in the header of the byte tested for a keyed table; a value of kKeyedTable there refuses
// the file.
constexpr std::size_t kFileType = 0x04;
constexpr unsigned char kKeyedTable = 0;

// Index order follows kChipFieldNames; any index from 5 up yields the type.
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

// The lock is taken before reading, so the contents read are the ones the lock guards; Read access
// takes no lock.
ChipTableEditor::ChipTableEditor(std::string path, TableAccess access, std::chrono::milliseconds lockWait)
    : access_(access), path_(std::move(path)) {
  if (access_ == TableAccess::Change) lock_.emplace(path_, lockWait);
  read(path_);
}

// Read access, or a table that is not an installed sample, opens one file directly. Changing a
// sample instead targets target.userTable. That table is read if it exists; otherwise the sample
// is read and remembered in sample_, so that save makes the copy.
ChipTableEditor::ChipTableEditor(const TableTarget& target, TableAccess access, std::chrono::milliseconds lockWait)
    : access_(access) {
  if (access_ == TableAccess::Read || !target.installedSample) {
    path_ = access_ == TableAccess::Read ? target.readPath() : target.path;
    if (access_ == TableAccess::Change) lock_.emplace(path_, lockWait);
    read(path_);
    return;
  }
  if (target.userTable.empty()) {
    throw ChipTableError(fill(localized("%1 — образец из установки, он никогда не меняется, а папки данных пользователя "
                                       "для вашей копии нет (не задана ни HOME, ни XDG_DATA_HOME); назовите таблицу "
                                       "через --chips"),
                              {target.path}));
  }
  path_ = target.userTable;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path_).parent_path(), ec);
  if (ec) {
    throw ChipTableError(fill(localized("не удалось создать папку %1 для вашей собственной таблицы чипов: %2"),
                              {std::filesystem::path(path_).parent_path().string(), messages::SystemErrorText(ec.value())}));
  }
  lock_.emplace(path_, lockWait, true);
  // Another run may have made the user's table since this one looked.
  if (std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) {
    read(path_);
  } else {
    sample_ = target.path;
    read(sample_);
  }
}

void ChipTableEditor::read(const std::string& file) {
  // Taken before parsing: copySample and replaceTableFile compare against it to notice a file
  // replaced after this read.
  identity_ = fileIdentity(file);
  ParadoxChipTable table(file);
  const auto cursor = table.openParadox();
  header_ = cursor->header();
  layout_ = cursor->layout();
  fieldNames_ = cursor->fieldNames();
  codePage_ = cursor->codePage();
  // A keyed table has an index file beside it that would no longer match.
  if (header_.size() > kFileType && header_[kFileType] == kKeyedTable) {
    throw ChipTableError(
        fill(localized("%1 — таблица с ключом (у неё есть первичный индекс); меняйте её программой для Paradox"), {file}));
  }
  // Maps each of the six chip fields to its column in the file; extra columns are allowed and
  // kept.
  for (std::size_t i = 0; i < kChipFieldNames.size(); ++i) {
    const auto found = std::find(fieldNames_.begin(), fieldNames_.end(), kChipFieldNames[i]);
    if (found == fieldNames_.end()) {
      throw ChipTableError(
          fill(localized("%1 — не таблица чипов: в ней нет поля %2"), {file, std::string(kChipFieldNames[i])}));
    }
    chipFields_[i] = static_cast<std::size_t>(found - fieldNames_.begin());
  }
  rows_.reserve(layout_.recordCount);
  for (std::uint32_t i = 0; i < layout_.recordCount; ++i) {
    const auto bytes = cursor->recordBytes(i);
    rows_.emplace_back(bytes.begin(), bytes.end());
  }
  // The file may already hold a code twice; the index counts such rows rather than refusing them.
  indexCodes();
}

// Rebuilds code → {first row, row count}. For example, rows coded A, B, A give A = {0, 2} and B =
// {2, 1}.
void ChipTableEditor::indexCodes() {
  codes_.clear();
  codes_.reserve(rows_.size());
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    CodeRows& rows = codes_[codeOf(rows_[i])];
    if (rows.count++ == 0) rows.first = i;
  }
}

std::string ChipTableEditor::text(const RecordBytes& row, std::size_t field) const {
  const ParadoxField& f = layout_.fields[field];
  return paradoxFieldText(f, std::span<const unsigned char>(row.data() + f.offset, f.size), codePage_);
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
  // examined_ counts lookups and rows scanned, even in const methods.
  ++examined_;
  const auto found = codes_.find(code);
  if (found == codes_.end()) return std::nullopt;
  return found->second.first;
}

// Throws CodeTaken unless the code is absent or held only by row `except`. For example, a code
// held by rows 2 and 5 with except = 2 gives count 2; holder starts at 2, equals except, and the
// scan stops at 5, which is named.
void ChipTableEditor::refuseDuplicate(const std::string& code, std::optional<std::size_t> except) const {
  ++examined_;
  const auto found = codes_.find(code);
  if (found == codes_.end()) return;
  const CodeRows& rows = found->second;
  if (rows.count == 1 && rows.first == except) return;
  // The holder to name: the first row with the code that is not `except`.
  std::size_t holder = rows.first;
  if (holder == except) {
    for (holder = rows.first + 1; holder < rows_.size() && code != codeOf(rows_[holder]); ++holder) ++examined_;
  }
  const std::string name = text(rows_[holder], chipFields_[1]);
  throw ChipRecordError(fill(localized("Code %1 уже есть в таблице (%2)"), {code, name}),
                        ChipRecordError::Reason::CodeTaken, "Code", code, name);
}

// Passing `keep` preserves the bytes of columns outside the six; only the chip fields are
// overwritten.
RecordBytes ChipTableEditor::encode(const ChipRecord& checked, const RecordBytes* keep) const {
  // Extra fields keep their bytes; a new record has them empty (all zero is NULL).
  RecordBytes row = keep != nullptr ? *keep : RecordBytes(layout_.recordSize, 0);
  for (std::size_t i = 0; i < chipFields_.size(); ++i) {
    const ParadoxField& field = layout_.fields[chipFields_[i]];
    const auto bytes = paradoxFieldBytes(field, kChipFieldNames[i], fieldOf(checked, i), codePage_);
    std::copy(bytes.begin(), bytes.end(), row.begin() + static_cast<long>(field.offset));
  }
  return row;
}

void ChipTableEditor::add(const ChipRecord& record) {
  const ChipRecord checked = checkedChipRecord(record);
  refuseDuplicate(checked.code, std::nullopt);
  rows_.push_back(encode(checked, nullptr));
  // Set directly without reindexing: refuseDuplicate has just shown the code is absent, and the
  // new row is last.
  codes_[checked.code] = {rows_.size() - 1, 1};
}

void ChipTableEditor::update(std::size_t index, const ChipRecord& record) {
  const ChipRecord checked = checkedChipRecord(record);
  refuseDuplicate(checked.code, index);
  rows_.at(index) = encode(checked, &rows_.at(index));
  // Reindexed because the code of the row may have changed.
  indexCodes();
}

void ChipTableEditor::remove(std::size_t index) {
  rows_.erase(rows_.begin() + static_cast<long>(index));
  // Reindexed because every later row moves down by one.
  indexCodes();
}

// Removes every row with the code and returns how many went; zero when none had it.
std::size_t ChipTableEditor::removeCode(const std::string& code) {
  const auto before = rows_.size();
  std::erase_if(rows_, [&](const RecordBytes& row) { return codeOf(row) == code; });
  indexCodes();
  return before - rows_.size();
}

// All or nothing: new rows are built apart and replace rows_ only once every record passes. On a
// refusal, *refusedAt gets the index of the failing record, and rows_ stays unchanged.
void ChipTableEditor::replaceAll(const std::vector<ChipRecord>& records, std::size_t* refusedAt) {
  std::vector<RecordBytes> rows;
  rows.reserve(records.size());
  std::set<std::string> seen;
  for (std::size_t i = 0; i < records.size(); ++i) {
    try {
      const ChipRecord checked = checkedChipRecord(records[i]);
      if (!seen.insert(checked.code).second) {
        throw ChipRecordError(fill(localized("Code %1 указан дважды"), {checked.code}), ChipRecordError::Reason::CodeTwice, "Code",
                              checked.code);
      }
      const auto old = find(checked.code);
      // A record whose code was already in the table keeps the extra column bytes of the first row
      // that held it.
      rows.push_back(encode(checked, old ? &rows_[*old] : nullptr));
    } catch (const ChipRecordError&) {
      if (refusedAt != nullptr) *refusedAt = i;
      throw;
    }
  }
  rows_ = std::move(rows);
  indexCodes();
}

void ChipTableEditor::copySample() {
  // The sample as it was read: a sample replaced meanwhile (a package update) is read again first.
  if (fileIdentity(sample_) != identity_) {
    throw ChipTableError(fill(localized("%1 заменён после того, как был прочитан; прочитайте его снова"), {sample_}));
  }
  std::ifstream in(sample_, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A stream that failed without reaching end of file means a read error rather than a short file.
  if (!in && !in.eof()) throw ChipTableError(fill(localized("не удалось прочитать %1"), {sample_}));
  try {
    auto copy = chiptools::CompleteFile::open(path_, chiptools::CompleteFile::Mode::CreateNew);
    if (!copy.write(bytes)) {
      throw ChipTableError(fill(localized("не удалось записать %1: %2"), {path_, messages::SystemErrorText(copy.lastError())}));
    }
    copy.commit();
  } catch (const chiptools::CompleteFileError& e) {
    throw ChipTableError(fill(localized("не удалось создать вашу собственную таблицу чипов: %1"), {e.what()}));
  }
  // From here on, the copy is the file write() replaces, so its identity is the one compared
  // there.
  identity_ = fileIdentity(path_);
}

void ChipTableEditor::save() {
  if (access_ != TableAccess::Change) throw ChipTableError(path_ + " was opened for reading only");
  const bool copying = !sample_.empty();
  std::error_code ec;
  // Noted before writing so that a failed save deletes only a backup it made itself.
  const bool hadBackup = std::filesystem::exists(std::filesystem::symlink_status(path_ + ".bak", ec));
  if (copying) copySample();
  try {
    write();
  } catch (const ChipTableError&) {
    // The user's table made from the sample goes with the change it was made for.
    if (copying) {
      std::error_code ignored;
      // The removed copy and backup leave the state as before the save, and sample_ is still set
      // for a retry.
      if (!hadBackup) std::filesystem::remove(path_ + ".bak", ignored);
      std::filesystem::remove(path_, ignored);
    }
    throw;
  }
  if (copying) {
    // Cleared so that later saves write the user's table directly instead of copying the sample
    // again.
    copiedSample_ = sample_;
    sample_.clear();
  }
}

void ChipTableEditor::write() {
  const std::vector<unsigned char> bytes = paradoxTableBytes(header_, layout_, rows_);
  // The expected texts for every column, decoded by this editor from rows_, to compare with what
  // readChipTableFile gives back.
  std::vector<std::vector<std::string>> expected;
  for (const RecordBytes& row : rows_) {
    std::vector<std::string> texts;
    for (std::size_t f = 0; f < layout_.fields.size(); ++f) texts.push_back(text(row, f));
    expected.push_back(std::move(texts));
  }
  struct stat old {};
  // Other hard links to the old file: st_nlink − 1, so 3 links give 2. The count is 0 when stat
  // fails or the file has one link.
  const unsigned links =
      ::stat(path_.c_str(), &old) == 0 && old.st_nlink > 1 ? static_cast<unsigned>(old.st_nlink - 1) : 0;
  replaceTableFile(
      path_, bytes,
      [&](const std::string& written) {
        // Our reader checks the file and reads every record through pxlib.
        ChipTableContents contents;
        try {
          contents = readChipTableFile(written);
        } catch (const ChipTableError& e) {
          throw ChipTableError(
              fill(localized("новую таблицу не удалось прочитать обратно (%1); старая оставлена как была"), {e.what()}));
        }
        // A mismatch in the field names or in any record's texts rejects the written file.
        if (contents.fieldNames != fieldNames_ || contents.records != expected) {
          throw ChipTableError(
              localized("новая таблица прочиталась не такой, какой была записана; старая оставлена как была"));
        }
      },
      identity_);
  // Refreshed so the next save compares against the file just written.
  identity_ = fileIdentity(path_);
  splitLinks_ = links;
}

}  // namespace brennik::chip_table
