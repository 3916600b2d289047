/*
 * Creates, writes and reads whole files with the C and C++ standard libraries. createExclusive
 * tries random names until fopen's exclusive mode creates a new file, then returns the path
 * together with the open handle. writeAndClose takes that pair by value and closes the handle
 * itself. readWhole reads a file back in binary mode. Every failure throws std::runtime_error
 * naming the file.
 */
#include "vestral/core/temp_file_std.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vestral::std_file {

CreatedFile createExclusive(const std::filesystem::path& directory, std::string_view prefix,
                            std::string_view suffix) {
  std::random_device seed;
  // Two random_device draws are joined into one 64-bit seed.
  std::mt19937_64 random(static_cast<std::uint64_t>(seed()) << 32 ^ seed());
  constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name(prefix);
    for (int i = 0; i < 12; ++i) name += Letters[random() % (sizeof Letters - 1)];
    name += suffix;
    const std::string path = (directory / name).string();
    // "x": fails rather than opening a file that is already there.
    FileHandle handle(std::fopen(path.c_str(), "wbx"));
    if (handle) return {path, std::move(handle)};
    // Only a name clash (EEXIST) leads to another name; any other error throws at once.
    if (errno != EEXIST) {
      throw std::runtime_error("Cannot create file " + path + ": " + std::strerror(errno));
    }
  }
  throw std::runtime_error("Cannot create a new file in " + directory.string());
}

void writeAndClose(CreatedFile file, std::string_view contents) {
  const bool written = std::fwrite(contents.data(), 1, contents.size(), file.handle.get()) == contents.size();
  // release() passes the FILE to fclose, so FileCloser does not close it a second time.
  const bool closed = std::fclose(file.handle.release()) == 0;
  if (!written || !closed) throw std::runtime_error("Cannot write file " + file.path);
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Cannot read file " + path);
  return text.str();
}

}  // namespace vestral::std_file
