#include "common/hidden_sibling.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string_view>

namespace chiptools {
namespace {

constexpr std::string_view Tag = ".chiptools-";
constexpr std::string_view Suffix = ".part";
constexpr std::size_t RandomDigits = 16;
constexpr std::size_t MachineDigits = 16;
constexpr std::size_t MaxHost = 40;
// The user's name is only a hint in the hidden one: cut so that the whole
// stays within the 255 bytes a file name may have.
constexpr std::size_t MaxNameHint = 150;

bool allOf(std::string_view text, bool (*test)(char)) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!test(c)) return false;
  return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }
bool isHostChar(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
}

// Removes "-" and `digits` hex digits from the end of `name`; false when they are not there.
bool dropHexField(std::string_view& name, std::size_t digits) {
  if (name.size() < digits + 1 || !allOf(name.substr(name.size() - digits), isHexDigit)) return false;
  name.remove_suffix(digits);
  if (!name.ends_with('-')) return false;
  name.remove_suffix(1);
  return true;
}

bool writerAlive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }

std::string hostName() {
  char raw[256] = {};
  if (::gethostname(raw, sizeof raw - 1) != 0 || raw[0] == '\0') return "host";
  std::string host(raw);
  // No dots: the tag before it stays the last ".chiptools-" of the name.
  for (char& c : host)
    if (!isHostChar(c)) c = '_';
  return host.substr(0, MaxHost);
}

// A pid names one process only within one boot of one kernel and one pid
// namespace: the kernel's boot id and the namespace's inode say which.
std::uint64_t pidSpaceKey() {
  std::string identity;
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), identity);
  struct stat ns {};
  if (::stat("/proc/self/ns/pid", &ns) == 0) {
    identity += ":" + std::to_string(ns.st_dev) + ":" + std::to_string(ns.st_ino);
  }
  std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a: the same in every process and version
  for (const char c : identity) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::string thisHiddenSiblingMachine() {
  char key[MachineDigits + 1];
  std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(pidSpaceKey()));
  return hostName() + "-" + key;
}

std::string hiddenSiblingName(const std::string& folder, const std::string& name) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char tail[64];
  std::snprintf(tail, sizeof tail, "-%ld-%016llx%s", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(random()), Suffix.data());
  const std::string hint = name.substr(0, MaxNameHint);
  return (folder.empty() ? std::string(".") : folder) + "/." + hint + std::string(Tag) + thisHiddenSiblingMachine() +
         tail;
}

std::optional<HiddenSiblingWriter> hiddenSiblingWriter(const std::string& fileName) {
  std::string_view name = fileName;
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(Suffix)) return std::nullopt;
  name.remove_suffix(Suffix.size());
  if (!dropHexField(name, RandomDigits)) return std::nullopt;
  const auto dash = name.rfind('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid = name.substr(dash + 1);
  if (!allOf(pid, isDigit) || pid.size() > 9 || pid[0] == '0') return std::nullopt;
  HiddenSiblingWriter writer{{}, std::stol(std::string(pid))};
  name.remove_suffix(pid.size());  // keeps the '-': the older pattern's tag ends with it
  // At least one character of the user's name before the tag.
  const auto atLeastOneCharBefore = [](std::size_t tag) { return tag != std::string_view::npos && tag >= 2; };
  if (name.ends_with(Tag)) {
    return atLeastOneCharBefore(name.size() - Tag.size()) ? std::optional(writer) : std::nullopt;
  }
  name.remove_suffix(1);
  const std::string_view withKey = name;
  if (!dropHexField(name, MachineDigits)) return std::nullopt;
  const auto tag = name.rfind(Tag);
  if (!atLeastOneCharBefore(tag)) return std::nullopt;
  const std::string_view host = name.substr(tag + Tag.size());
  if (host.size() > MaxHost || !allOf(host, isHostChar)) return std::nullopt;
  writer.machine = std::string(withKey.substr(tag + Tag.size()));
  return writer;
}

std::vector<std::string> removeStaleHiddenSiblings(const std::string& folder) {
  std::vector<std::string> removed;
  std::vector<std::string> stale;
  const std::string where = folder.empty() ? "." : folder;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(where.c_str()));
  if (!dir) return removed;
  const int dirFd = ::dirfd(dir.get());
  const auto now = std::chrono::system_clock::now();
  const std::string here = thisHiddenSiblingMachine();
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    const auto writer = hiddenSiblingWriter(name);
    if (!writer) continue;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
    const bool old = now - modified > HiddenSiblingMaxAge;
    // Only a pid of this machine says anything about its writer here.
    const bool writerGone = writer->machine == here && !writerAlive(writer->pid);
    if (old || writerGone) stale.push_back(name);
  }
  // Removed once the listing is done: a folder changed under readdir may skip entries.
  for (const std::string& name : stale) {
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) removed.push_back(name);
  }
  return removed;
}

}  // namespace chiptools
