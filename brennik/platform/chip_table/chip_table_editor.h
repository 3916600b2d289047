#pragma once
// A user's chip table opened for changes: records added, changed, removed
// or replaced, then saved in place of the old file (kept as NAME.bak). The
// table keeps its own field list, types, lengths, extra fields with their
// values, and its header (code page included): only the records change.
// Texts are read and written in the table's code page (TableCodePage).
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brennik/platform/chip_table/chip_record.h"
#include "brennik/platform/chip_table/code_page.h"
#include "brennik/platform/chip_table/paradox_layout.h"
#include "brennik/platform/chip_table/paradox_table_bytes.h"
#include "brennik/platform/chip_table/table_file_replace.h"
#include "brennik/platform/chip_table/table_lock.h"
#include "brennik/platform/chip_table/table_target.h"

namespace brennik::chip_table {

enum class TableAccess {
  Read,    // a snapshot of the records; save() is refused
  Change,  // the table is locked (TableLock) from the read until the editor goes
};

class ChipTableEditor {
 public:
  // Reads the whole table. Throws ChipTableError when it is missing,
  // damaged, password-protected, keyed, or lacks one of the six fields, or
  // (Change) when another editor holds its lock for longer than `lockWait`.
  explicit ChipTableEditor(std::string path, TableAccess access = TableAccess::Change,
                           std::chrono::milliseconds lockWait = kTableLockWait);
  // The same for a target: a change of the installed sample is made in the
  // user's table, which save() makes as a copy of the sample when there is
  // none yet (the folder is made at once, for the lock).
  ChipTableEditor(const TableTarget& target, TableAccess access, std::chrono::milliseconds lockWait = kTableLockWait);

  // The table read, and changed by save().
  const std::string& path() const { return path_; }
  std::size_t size() const { return rows_.size(); }
  // Every record's six fields in their text forms, in table order.
  std::vector<ChipRecord> records() const;
  ChipRecord record(std::size_t index) const;
  // The index of the first record with this code (the one lookups find).
  std::optional<std::size_t> find(const std::string& code) const;

  // Each throws ChipRecordError on a value the table refuses (checked as
  // checkedChipRecord does, a code already present, a name longer than the
  // table's Name field) and changes nothing then. Extra fields of a new
  // record are left empty.
  void add(const ChipRecord& record);
  void update(std::size_t index, const ChipRecord& record);
  void remove(std::size_t index);
  // Removes every record with this code; how many there were.
  std::size_t removeCode(const std::string& code);
  // The table's records become these, in this order; a record whose code
  // the table had keeps that record's extra fields. On a refusal,
  // `refusedAt` (if given) is set to the index of the record refused.
  void replaceAll(const std::vector<ChipRecord>& records, std::size_t* refusedAt = nullptr);

  // How many records the lookups (find, the duplicate checks) have looked
  // at so far: each costs one per record it decides on, never one per
  // record in the table, so an import grows with its own length only.
  std::size_t recordsExamined() const { return examined_; }

  // Writes the table as it stands now (see replaceTableFile); the written
  // file is read back by the reader and must hold exactly these records.
  // Throws ChipTableError; the old table is untouched then.
  void save();
  // The installed sample the last save() copied to make path(); empty when
  // it made no copy.
  const std::string& copiedSample() const { return copiedSample_; }
  // How many other names (hard links) the table had before the last save():
  // the save renames a new file over path(), so they keep the old table.
  unsigned splitLinks() const { return splitLinks_; }

 private:
  RecordBytes encode(const ChipRecord& checked, const RecordBytes* keep) const;
  std::string text(const RecordBytes& row, std::size_t field) const;
  void refuseDuplicate(const std::string& code, std::optional<std::size_t> except) const;

  // The first row of each code, kept beside rows_ (rebuilt after a change
  // that moves rows, extended by add()).
  struct CodeRows {
    std::size_t first = 0;
    std::size_t count = 0;
  };
  void indexCodes();
  std::string codeOf(const RecordBytes& row) const { return text(row, chipFields_[0]); }

  void read(const std::string& file);
  void copySample();
  void write();

  TableAccess access_;
  std::optional<TableLock> lock_;  // held from before the read
  std::string path_;
  std::string sample_;        // the installed sample read in place of a missing path_
  std::string copiedSample_;
  unsigned splitLinks_ = 0;
  FileIdentity identity_;
  std::vector<unsigned char> header_;
  ParadoxLayout layout_;
  std::vector<std::string> fieldNames_;          // UTF-8, table order
  std::array<std::size_t, 6> chipFields_{};      // index of Code .. Type in the layout
  std::vector<RecordBytes> rows_;
  TableCodePage codePage_;
  std::unordered_map<std::string, CodeRows> codes_;
  mutable std::size_t examined_ = 0;
};

}  // namespace brennik::chip_table
