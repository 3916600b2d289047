/*
 * Turns user files into chip images and images back into files. The format comes from the user's
 * option, then the extension, and for existing files from their first 4096 bytes. HEX and S-record
 * files are size-checked, read whole and parsed into an image with gaps FFh, with log lines saying
 * what the file gave or why it was refused. Binary files are not loaded: ImageInput streams
 * records from the file, or from an image already loaded, for writes and compares. ImageFileText
 * renders an image in the chosen format.
 */
#include "brennik/core/image_file.h"

#include <algorithm>
#include <cstdio>

#include "brennik/core/log_texts.h"

namespace brennik {
namespace {

// A HEX file of the largest chip the table knows (8M, 1 MB) is under 3 MB;
// anything far past that is no chip image and is not read into memory.
constexpr std::int64_t TextFileLimit = 64 * 1024 * 1024;

// At least six digits, zero-padded: 2000h prints as "002000", and wider addresses print in full.
std::string hexAddress(std::uint64_t address) {
  char text[20];
  std::snprintf(text, sizeof text, "%06llX", static_cast<unsigned long long>(address));
  return text;
}

std::string formatName(ImageFormat format) { return format == ImageFormat::IntelHex ? "Intel HEX" : "S-record"; }

// Where and why, for ImageRefusedLine.
std::string faultText(const ImageFault& fault, const std::string& name, ImageFormat format, std::size_t chipSize) {
  std::string why;
  switch (fault.kind) {
    case ImageFaultKind::BadRecord: why = fill(localized("это не запись %1"), {formatName(format)}); break;
    case ImageFaultKind::BadChecksum: why = localized("неверная контрольная сумма записи"); break;
    case ImageFaultKind::BeyondChip:
      why = fill(localized("данные по адресу %1h за пределами чипа (%2 байт)"),
                 {hexAddress(fault.address), std::to_string(chipSize)});
      break;
    case ImageFaultKind::Overlap:
      why = fill(localized("данные по адресу %1h уже заданы выше в файле"), {hexAddress(fault.address)});
      break;
    case ImageFaultKind::AfterEnd: why = localized("запись после записи конца файла"); break;
    case ImageFaultKind::WrongCount: why = localized("число записей данных не совпадает с записью S5/S6"); break;
    case ImageFaultKind::NoEnd:
      return fill(localized("файл \"%1\" кончается без записи конца файла: вероятно, он обрезан"), {name});
    case ImageFaultKind::NoData: return fill(localized("в файле \"%1\" нет данных"), {name});
  }
  return fill(localized("файл \"%1\", строка %2: %3"), {name, std::to_string(fault.line), why});
}

}  // namespace

ImageFormat ImageFormatOfFile(const std::string& name, const ImageFileOptions& options) {
  if (options.format) return *options.format;
  if (const auto byName = ImageFormatByExtension(name)) return *byName;
  std::vector<std::uint8_t> head(4096);
  auto input = InputFile::Open(name);
  // A file that cannot be opened is taken as binary here rather than refused.
  if (!input) return ImageFormat::Binary;
  // Shrinks to the bytes actually read, so a short file is judged only on what it holds; an empty
  // one comes out binary.
  head.resize(input->ReadUpTo(head));
  return ImageFormatByContent(head);
}

ImageFormat ImageFormatForSaving(const std::string& name, const ImageFileOptions& options) {
  if (options.format) return *options.format;
  // A file to be created has no content to inspect, so no extension means binary.
  return ImageFormatByExtension(name).value_or(ImageFormat::Binary);
}

LoadedImage LoadTextImage(const std::string& name, ImageFormat format, std::size_t chipSize) {
  LoadedImage loaded;
  const std::int64_t size = FileSizeByName(name);
  // Checked before any reading, so an oversized file never reaches memory.
  if (size > TextFileLimit) {
    loaded.lines.push_back(fill(ImageRefusedLine.str(),
                                {fill(localized("файл \"%1\" больше %2 байт: это не образ чипа"),
                                      {name, std::to_string(TextFileLimit)})}));
    return loaded;
  }
  auto input = InputFile::Open(name);
  // A negative size yields an empty buffer, and the check below then refuses the file with the
  // not-opened line.
  std::string text(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  // A short read is refused the same way as a failed open.
  if (!input || size < 0 ||
      input->ReadUpTo(std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())) != text.size()) {
    loaded.lines.push_back(fill(log_text::FileNotOpened.str(), {name}));
    return loaded;
  }
  // Any format other than IntelHex is parsed as S-record text.
  TextImage image = format == ImageFormat::IntelHex ? ReadIntelHex(text, chipSize) : ReadSRecord(text, chipSize);
  if (image.fault) {
    loaded.lines.push_back(fill(ImageRefusedLine.str(), {faultText(*image.fault, name, format, chipSize)}));
    return loaded;
  }
  // Overlaps are refused, so dataBytes never exceeds chipSize. Fewer means gaps, as with 4096 data
  // bytes for an 8 KB chip.
  loaded.lines.push_back(image.dataBytes < chipSize
                             ? fill(localized("  Файл: %1 байт данных, пропуски заполнены FFh."),
                                    {std::to_string(image.dataBytes)})
                             : fill(localized("  Файл: %1 байт данных."), {std::to_string(image.dataBytes)}));
  loaded.bytes = std::move(image.bytes);
  return loaded;
}

std::string ImageFileText(std::span<const std::uint8_t> image, ImageFormat format, std::size_t recordBytes) {
  switch (format) {
    case ImageFormat::IntelHex: return WriteIntelHex(image, recordBytes);
    case ImageFormat::SRecord: return WriteSRecord(image, recordBytes);
    case ImageFormat::Binary: break;
  }
  // Binary is the image byte for byte, and recordBytes is ignored.
  return std::string(image.begin(), image.end());
}

std::optional<ImageInput> ImageInput::Open(const std::string& name, const std::vector<std::uint8_t>* loaded) {
  // With a loaded image the named file is not opened at all.
  if (loaded) return ImageInput(std::nullopt, loaded);
  auto file = InputFile::Open(name);
  if (!file) return std::nullopt;
  return ImageInput(std::move(file), nullptr);
}

bool ImageInput::ReadRecord(std::span<std::uint8_t> record) {
  // Reads from the file; after Close, or without a file, this gives false.
  if (!loaded_) return file_ && file_->ReadRecord(record);
  // at_ never passes the size, so the subtraction cannot wrap. An 8192-byte image read in
  // 4096-byte records gives true twice, then false with no partial copy.
  if (loaded_->size() - at_ < record.size()) return false;
  std::copy_n(loaded_->begin() + static_cast<std::ptrdiff_t>(at_), record.size(), record.begin());
  at_ += record.size();
  return true;
}

}  // namespace brennik
