#pragma once
// The chip table kept as a Paradox file (chips.db), read through pxlib.
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "brennik/core/chip_table.h"
#include "brennik/platform/chip_table/code_page.h"
#include "brennik/platform/chip_table/paradox_layout.h"
#include "brennik/platform/chip_table/px_document.h"

namespace brennik::chip_table {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// An open Paradox table, standing on one record. The file stays open until
// the cursor is destroyed; the records are read when it is made, so only
// making it can fail (ChipTableError).
class ParadoxCursor : public ChipTableCursor {
 public:
  ParadoxCursor(FilePtr file, std::unique_ptr<PxDocument> document, ParadoxLayout layout,
                std::vector<unsigned char> header = {});

  bool empty() const override;
  bool atLast() const override;
  void next() override;
  std::optional<std::string> field(std::string_view name) const override;

  // The table's field names in table order (UTF-8).
  const std::vector<std::string>& fieldNames() const { return names_; }
  // What an editor needs to write the table again as it was: the header's
  // bytes, the layout and each record's bytes as stored.
  const std::vector<unsigned char>& header() const { return header_; }
  // The code page its texts are read in (see TableCodePage).
  const TableCodePage& codePage() const { return codePage_; }
  const ParadoxLayout& layout() const { return layout_; }
  std::span<const unsigned char> recordBytes(std::uint32_t index) const;

 private:
  FilePtr file_;  // declared first: closed after pxlib let go of it
  std::unique_ptr<PxDocument> document_;
  ParadoxLayout layout_;
  std::vector<unsigned char> header_;
  TableCodePage codePage_;
  std::vector<std::string> names_;
  std::vector<char> records_;
  std::uint32_t index_ = 0;
};

class ParadoxChipTable : public ChipTable {
 public:
  explicit ParadoxChipTable(std::string path);

  std::unique_ptr<ChipTableCursor> open() override;
  // The same, with the Paradox cursor's extras.
  std::unique_ptr<ParadoxCursor> openParadox();

 private:
  std::string path_;
};

}  // namespace brennik::chip_table
