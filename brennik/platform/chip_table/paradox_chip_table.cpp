/*
 * Opens a Paradox chip table and checks its layout with checkParadoxTable. It keeps a copy of the
 * header bytes, then hands the same FILE to pxlib, and pxlib's view of the record count, record
 * size and fields must match the checked layout. ParadoxCursor reads every record into one buffer
 * when it is made, so walking the table later only indexes that buffer. Fields are looked up by
 * their UTF-8 name, decoded in the header's declared code page, and their bytes become text
 * through paradoxFieldText. A ChipTableError or std::runtime_error raised while opening leaves
 * openParadox as a ChipTableError.
 */
#include "brennik/platform/chip_table/paradox_chip_table.h"

#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <stdexcept>
#include <utility>

#include "brennik/platform/chip_table/paradox_field_text.h"

namespace brennik::chip_table {
namespace {

FilePtr openForReading(const std::string& path) {
  // Non-blocking, so that a FIFO in the table's place cannot hang the open;
  // checkParadoxTable refuses anything but a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The FILE made below takes ownership of this descriptor.
  if (fd < 0) throw ChipTableError(fill(localized("не удалось открыть %1: %2"), {path, messages::SystemErrorText(errno)}));
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    // errno is saved first because close may overwrite it.
    const int error = errno;
    ::close(fd);
    throw ChipTableError(fill(localized("не удалось открыть %1: %2"), {path, messages::SystemErrorText(error)}));
  }
  return FilePtr(file);
}

// pxlib must see the table as we checked it; anything else means it read
// the header differently, and its records cannot be trusted.
void matchPxlibView(pxdoc_t* doc, const ParadoxLayout& layout) {
  // Each getter is checked for a negative result before the cast, so an error value cannot wrap
  // into an unsigned number that equals the layout's.
  if (PX_get_num_records(doc) < 0 || static_cast<std::uint32_t>(PX_get_num_records(doc)) != layout.recordCount ||
      PX_get_recordsize(doc) < 0 || static_cast<std::size_t>(PX_get_recordsize(doc)) != layout.recordSize ||
      PX_get_num_fields(doc) < 0 || static_cast<std::size_t>(PX_get_num_fields(doc)) != layout.fields.size()) {
    throw ChipTableError("pxlib reads the table header differently");
  }
  for (std::size_t i = 0; i < layout.fields.size(); ++i) {
    const pxfield_t* field = PX_get_field(doc, static_cast<int>(i));
    // Names are compared as raw header bytes, since the layout's names are still undecoded (the
    // cursor decodes them). Types are compared by their one-byte code.
    if (field == nullptr || field->px_fname == nullptr || layout.fields[i].name != field->px_fname ||
        static_cast<std::uint8_t>(field->px_ftype) != static_cast<std::uint8_t>(layout.fields[i].type)) {
      throw ChipTableError("pxlib reads the field list differently");
    }
  }
}

}  // namespace

// codePage_ reads header_, which works because header_ is declared, and so initialised, before it.
// The default empty header gives code page 0 and so reads as Windows-1251.
ParadoxCursor::ParadoxCursor(FilePtr file, std::unique_ptr<PxDocument> document, ParadoxLayout layout,
                             std::vector<unsigned char> header)
    : file_(std::move(file)),
      document_(std::move(document)),
      layout_(std::move(layout)),
      header_(std::move(header)),
      codePage_(declaredCodePage(header_)) {
  // names_ keeps the order of layout_.fields, so field() can map a name's position straight to its
  // field.
  for (const ParadoxField& field : layout_.fields) names_.push_back(codePage_.decode(field.name));
  // Every record is read now, so that a read error surfaces in open(), where
  // callers expect it, and walking the table cannot fail. The chain check
  // bounds the count by the file's size.
  records_.resize(std::size_t{layout_.recordCount} * layout_.recordSize);
  for (std::uint32_t i = 0; i < layout_.recordCount; ++i) {
    // Record i lands at offset i × recordSize. For example, with 40-byte records, the third record
    // (i = 2) fills bytes 80–119.
    if (PX_get_record(document_->get(), static_cast<int>(i), records_.data() + i * layout_.recordSize) == nullptr) {
      // Messages count records from 1, not 0.
      throw ChipTableError(fill(localized("не удалось прочитать запись %1: %2"), {std::to_string(i + 1), document_->error()}));
    }
  }
}

std::span<const unsigned char> ParadoxCursor::recordBytes(std::uint32_t index) const {
  // An index past the end gives an empty span instead of failing.
  if (index >= layout_.recordCount) return {};
  return {reinterpret_cast<const unsigned char*>(records_.data()) + std::size_t{index} * layout_.recordSize,
          layout_.recordSize};
}

bool ParadoxCursor::empty() const { return layout_.recordCount == 0; }

// An empty table counts as standing on its last record, so next() never moves on it.
bool ParadoxCursor::atLast() const { return empty() || index_ + 1 >= layout_.recordCount; }

void ParadoxCursor::next() {
  if (!atLast()) ++index_;
}

std::optional<std::string> ParadoxCursor::field(std::string_view name) const {
  const auto found = std::find(names_.begin(), names_.end(), name);
  if (found == names_.end()) return std::nullopt;
  // A known field on an empty table reads as empty text, while an unknown name gives nullopt, so
  // callers can tell the two apart.
  if (empty()) return std::string();
  const ParadoxField& field = layout_.fields[static_cast<std::size_t>(found - names_.begin())];
  const auto* bytes =
      reinterpret_cast<const unsigned char*>(records_.data()) + std::size_t{index_} * layout_.recordSize + field.offset;
  return paradoxFieldText(field, std::span<const unsigned char>(bytes, field.size), codePage_);
}

ParadoxChipTable::ParadoxChipTable(std::string path) : path_(std::move(path)) {}

std::unique_ptr<ChipTableCursor> ParadoxChipTable::open() { return openParadox(); }

std::unique_ptr<ParadoxCursor> ParadoxChipTable::openParadox() {
  try {
    FilePtr file = openForReading(path_);
    ParadoxLayout layout = checkParadoxTable(file.get());
    std::vector<unsigned char> header(layout.headerSize);
    // checkParadoxTable has moved the position, so the header is read from offset 0.
    std::rewind(file.get());
    if (std::fread(header.data(), 1, header.size(), file.get()) != header.size()) {
      throw ChipTableError(fill(localized("не удалось прочитать заголовок %1"), {path_}));
    }
    // pxlib reads through this same FILE, so it must start at offset 0 again.
    std::rewind(file.get());

    auto document = std::make_unique<PxDocument>();
    if (PX_open_fp(document->get(), file.get()) < 0) {
      throw ChipTableError(fill(localized("pxlib не открывает %1: %2"), {path_, document->error()}));
    }
    // Marked only once PX_open_fp has succeeded.
    document->markOpen();
    matchPxlibView(document->get(), layout);
    return std::make_unique<ParadoxCursor>(std::move(file), std::move(document), std::move(layout),
                                           std::move(header));
  } catch (const ChipTableError&) {
    // Rethrown unchanged, ahead of the std::runtime_error handler below.
    throw;
  } catch (const std::runtime_error& e) {
    // pxlib or the code-page converter could not be set up.
    throw ChipTableError(e.what());
  }
}

}  // namespace brennik::chip_table
