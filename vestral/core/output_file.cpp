/*
 * Writes the new contents into a sibling file in the target's folder, then renames it onto the
 * target, so the target's name only ever holds a complete write. On any failure the sibling is
 * removed and a runtime_error naming the path is thrown.
 */
#include "vestral/core/output_file.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "vestral/core/temp_file_std.h"

namespace vestral {

void StdOutputFiles::save(const std::string& path, std::string_view contents) {
  namespace fs = std::filesystem;
  const fs::path target(path);
  // A bare file name has no parent path, so the sibling goes in the current folder.
  const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
  auto created = std_file::createExclusive(directory, target.filename().string() + ".", ".part");
  const std::string sibling = created.path;
  try {
    std::error_code ec;
    const auto existing = fs::status(target, ec);
    // A file already under the name gives its permission bits to the sibling, so the rename keeps
    // them; a failed status check just skips this.
    if (!ec && fs::exists(existing)) fs::permissions(sibling, existing.permissions(), fs::perm_options::replace);
    std_file::writeAndClose(std::move(created), contents);
    fs::rename(sibling, target);
  } catch (const std::exception& error) {
    std::error_code ec;
    fs::remove(sibling, ec);
    throw std::runtime_error("Cannot save file " + path + ": " + error.what());
  }
}

}  // namespace vestral
