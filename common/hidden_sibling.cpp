#include "common/hidden_sibling.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <random>

namespace chiptools {
namespace {

constexpr std::string_view Tag = ".chiptools-";
constexpr std::string_view Suffix = ".part";
constexpr std::size_t RandomDigits = 16;
// The user's name is only a hint in the hidden one: cut so that the whole
// stays within the 255 bytes a file name may have.
constexpr std::size_t MaxNameHint = 180;

bool allOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!test(c)) return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }

bool writerAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string hiddenSiblingName(const std::string& folder, const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char tail[64];
  std::snprintf(tail, sizeof tail, "%s%ld-%016llx%s", Tag.data(), static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random()), Suffix.data());
  const std::string hint = name.substr(0, MaxNameHint);
  return (folder.empty() ? std::string(".") : folder) + "/." + hint + tail;
}

long hiddenSiblingWriter(const std::string& fileName) {
  std::string_view name = fileName;
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(Suffix)) return 0;
  name.remove_suffix(Suffix.size());
  if (name.size() < RandomDigits + 1 || !allOf(name.substr(name.size() - RandomDigits), isHexDigit)) return 0;
  name.remove_suffix(RandomDigits);
  if (!name.ends_with('-')) return 0;
  name.remove_suffix(1);
  const auto tag = name.rfind(Tag);
  // At least one character of the user's name before the tag.
  if (tag == std::string_view::npos || tag < 2) return 0;
  const std::string_view pid = name.substr(tag + Tag.size());
  if (!allOf(pid, isDigit) || pid.size() > 9 || pid[0] == '0') return 0;
  return std::stol(std::string(pid));
}

std::vector<std::string> removeStaleHiddenSiblings(const std::string& folder) {
  std::vector<std::string> removed;
  std::vector<std::string> stale;
  const std::string where = folder.empty() ? "." : folder;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(where.c_str()));
  if (!dir) return removed;
  const int dirFd = ::dirfd(dir.get());
  const auto now = std::chrono::system_clock::now();
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    const long writer = hiddenSiblingWriter(name);
    if (writer == 0) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    const bool old = now - modified > HiddenSiblingMaxAge;
    if (!old && writerAlive(writer)) continue;  // maybe still being written
    stale.push_back(name);
  }
  // Removed once the listing is done: a folder changed under readdir may skip entries.
  for (const std::string& name : stale) {
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) removed.push_back(name);
  }
  return removed;
}

}  // namespace chiptools
