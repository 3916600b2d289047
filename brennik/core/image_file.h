#pragma once
// How a file becomes a chip image and an image becomes a file, in the three
// forms: raw binary (exactly the chip's size, read and written block by
// block as it always was), Intel HEX and S-record (read whole, gaps FFh).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brennik/core/image_format.h"
#include "brennik/core/image_text.h"
#include "brennik/core/localized.h"
#include "brennik/core/user_files.h"

namespace brennik {

// The line that says a HEX or S-record file was refused; %1 says where and why.
inline constexpr Text ImageRefusedLine = Text("  Образ не принят: %1");

// The format of an existing file to write or compare: the one the user
// named, else by extension, else by content (binary when unreadable).
ImageFormat ImageFormatOfFile(const std::string& name, const ImageFileOptions& options);
// The format of a read's new file: the one named, else by extension, else binary.
ImageFormat ImageFormatForSaving(const std::string& name, const ImageFileOptions& options);

struct LoadedImage {
  std::optional<std::vector<std::uint8_t>> bytes;  // the chip's size; none when refused
  std::vector<std::string> lines;                  // log lines: what the file gave, or why it was refused
};

// Reads a HEX or S-record file into an image of `chipSize` bytes.
LoadedImage LoadTextImage(const std::string& name, ImageFormat format, std::size_t chipSize);

// The file's bytes for `image` in `format` (binary: the image itself).
std::string ImageFileText(std::span<const std::uint8_t> image, ImageFormat format, std::size_t recordBytes);

// Where a write or a compare takes the image from, block by block: the file
// itself (binary) or an image already loaded.
class ImageInput {
 public:
  static std::optional<ImageInput> Open(const std::string& name, const std::vector<std::uint8_t>* loaded);
  bool ReadRecord(std::span<std::uint8_t> record);
  void Close() { file_.reset(); }

 private:
  ImageInput(std::optional<InputFile> file, const std::vector<std::uint8_t>* loaded)
      : file_(std::move(file)), loaded_(loaded) {}
  std::optional<InputFile> file_;
  const std::vector<std::uint8_t>* loaded_ = nullptr;
  std::size_t at_ = 0;
};

}  // namespace brennik
