#pragma once
// Standard-library file helpers shared by the scratch-file and output-file
// fallbacks.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vestral::std_file {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept {
    if (file != nullptr) std::fclose(file);
  }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

struct CreatedFile {
  std::string path;
  FileHandle handle;
};

// A new file "<prefix><random><suffix>" in `directory`, created exclusively.
CreatedFile createExclusive(const std::filesystem::path& directory, std::string_view prefix,
                            std::string_view suffix);
// Writes everything and closes; throws std::runtime_error naming the file.
void writeAndClose(CreatedFile file, std::string_view contents);
std::string readWhole(const std::string& path);

}  // namespace vestral::std_file
