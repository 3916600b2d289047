#include "brennik/platform/chip_table/table_file_replace.h"

#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "brennik/core/chip_table.h"
#include "common/file_descriptor.h"
#include "common/hidden_sibling.h"

namespace brennik::chip_table {
namespace {

std::string why(int error) { return messages::SystemErrorText(error); }

using chiptools::FileDescriptor;

// Not common/complete_file: the new table is read back by its path and the old one kept as NAME.bak
// (a hard link to it) before the rename, so a hard-linked table must be renamed over, never copied into.

// A hidden file beside the target, removed unless it was given its name.
class HiddenFile {
 public:
  // Named like every hidden file of ours, so a later save can tell a leftover of a killed run.
  explicit HiddenFile(const std::filesystem::path& target) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = chiptools::hiddenSiblingName(target.parent_path().string(), target.filename().string());
      fd_ = std::make_unique<FileDescriptor>(::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600));
      if (fd_->get() >= 0) {
        path_ = std::move(name);
        return;
      }
      if (errno != EEXIST) break;
    }
    throw std::runtime_error("cannot create a file in " + target.parent_path().string() + ": " + why(errno));
  }
  ~HiddenFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  HiddenFile(const HiddenFile&) = delete;
  HiddenFile& operator=(const HiddenFile&) = delete;

  const std::string& path() const { return path_; }
  FileDescriptor& descriptor() { return *fd_; }
  void writeAll(std::span<const unsigned char> bytes) {
    if (const int error = chiptools::writeWhole(fd_->get(), bytes); error != 0) {
      throw std::runtime_error("cannot write " + path_ + ": " + why(error));
    }
  }
  void finish() {
    if (::fsync(fd_->get()) != 0 || fd_->closeNow() != 0) throw std::runtime_error("cannot write " + path_ + ": " + why(errno));
  }
  // It has its final name now: nothing to remove.
  void keep() { path_.clear(); }

 private:
  std::unique_ptr<FileDescriptor> fd_;
  std::string path_;
};

void renameToBackup(HiddenFile& file, const std::filesystem::path& backup) {
  if (::rename(file.path().c_str(), backup.c_str()) != 0) {
    throw std::runtime_error("cannot keep the old table as " + backup.string() + ": " + why(errno));
  }
  file.keep();
}

// NAME.bak becomes the old table: a second name for the same file where the
// file system allows it, else a copy; put in place by rename either way.
void keepBackup(const std::filesystem::path& target, const struct stat& old) {
  const std::filesystem::path backup = target.string() + ".bak";
  HiddenFile linked(target);
  if (::unlink(linked.path().c_str()) == 0 && ::link(target.c_str(), linked.path().c_str()) == 0) {
    renameToBackup(linked, backup);
    return;
  }
  HiddenFile copy(target);
  const FileDescriptor in(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw std::runtime_error("cannot read " + target.string() + ": " + why(errno));
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read " + target.string() + ": " + why(errno));
    if (n == 0) break;
    copy.writeAll(std::span(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::fchmod(copy.descriptor().get(), old.st_mode & 07777);
  copy.finish();
  renameToBackup(copy, backup);
}

}  // namespace

FileIdentity fileIdentity(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) throw ChipTableError(fill(localized("не удалось осмотреть %1: %2"), {path, why(errno)}));
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

void replaceTableFile(const std::string& path, std::span<const unsigned char> bytes,
                      const std::function<void(const std::string& writtenPath)>& check,
                      const std::optional<FileIdentity>& expected) {
  try {
    // The real table behind any symbolic link: the link stays a link.
    const std::filesystem::path target = std::filesystem::canonical(path);
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) throw std::runtime_error("cannot look at " + target.string() + ": " + why(errno));
    if (!S_ISREG(old.st_mode)) throw std::runtime_error(target.string() + " is not a regular file");
    if (expected && fileIdentity(target.string()) != *expected) {
      throw std::runtime_error(path + " was changed by another program since it was read; read it again");
    }
    // What a killed save left beside the table goes now.
    chiptools::removeStaleHiddenSiblings(target.parent_path().string());
    HiddenFile fresh(target);
    fresh.writeAll(bytes);
    if (::fchmod(fresh.descriptor().get(), old.st_mode & 07777) != 0) {
      throw std::runtime_error("cannot set the mode of " + fresh.path() + ": " + why(errno));
    }
    // The owner stays where we may keep it; an ordinary user cannot, and needs not.
    (void)::fchown(fresh.descriptor().get(), old.st_uid, old.st_gid);
    fresh.finish();
    check(fresh.path());
    keepBackup(target, old);
    if (::rename(fresh.path().c_str(), target.c_str()) != 0) {
      throw std::runtime_error("cannot put the new table in place of " + target.string() + ": " + why(errno));
    }
    fresh.keep();
    chiptools::syncFolder(target.parent_path().c_str());
  } catch (const ChipTableError&) {
    throw;
  } catch (const std::exception& e) {
    throw ChipTableError(e.what());
  }
}

}  // namespace brennik::chip_table
