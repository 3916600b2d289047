/*
 * Keeps one small text file per programmer that records a write in progress, and reads it back on
 * a later run to tell what was left open. A writer is its PID plus the process start time from
 * /proc/PID/stat, so a PID handed to a later process does not match. keep() writes heading,
 * writer, device and block counts to a .part file and renames it over the record. look() parses
 * the record strictly and classes it as damaged, held by another live writer, replugged or owed,
 * clearing the file when damaged or replugged. takeLeftOpen() runs look() once and keeps its
 * answer.
 */
#include "brennik/platform/usb/write_record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace brennik::usb {
namespace {

constexpr const char* Heading = "brennik open write";
// The largest write: the whole 512 KB address window.
constexpr std::uint32_t MaxBlocks = 128;

// Gives nullopt when the file cannot be read, has no ')' or has no number where field 22 should
// be.
std::optional<unsigned long long> startTimeOf(const std::string& statFile) {
  std::ifstream in(statFile);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name may hold blanks and parentheses: fields count from the last ')'.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  // Field 3 (state) comes first; the start time is field 22.
  for (int k = 3; k < 22; ++k) fields >> field;
  // The loop read fields 3 to 21 (nineteen words), so this read is field 22; a line too short
  // makes it fail.
  unsigned long long start = 0;
  if (!(fields >> start)) return std::nullopt;
  return start;
}

// Every byte that is not alphanumeric, '-' or '.' becomes '_': "1-1.4" stays as it is, "a/b"
// becomes "a_b", so the name cannot reach outside the folder.
std::string safeName(const std::string& name) {
  std::string out;
  for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '_';
  return out;
}

}  // namespace

WriterIdentity CurrentWriter() {
  // A start time that cannot be read falls back to 0.
  return {static_cast<long>(::getpid()), startTimeOf("/proc/self/stat").value_or(0)};
}

std::optional<WriterIdentity> WriterOf(long pid) {
  const auto start = startTimeOf("/proc/" + std::to_string(pid) + "/stat");
  if (!start) return std::nullopt;
  return WriterIdentity{pid, *start};
}

bool WriterAlive(const WriterIdentity& writer) {
  // A PID of zero or below is refused without reading /proc.
  if (writer.pid <= 0) return false;
  const auto start = startTimeOf("/proc/" + std::to_string(writer.pid) + "/stat");
  // Alive only when the PID exists now and its start time equals the recorded one.
  return start && *start == writer.startTime;
}

std::optional<std::filesystem::path> WriteRecordFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored, as the XDG base directory rules require.
  if (runtime == nullptr || runtime[0] != '/') return std::nullopt;
  return std::filesystem::path(runtime) / "brennik";
}

WriteRecordFile::WriteRecordFile(std::filesystem::path folder, const std::string& programmer, std::string device,
                                 WriterIdentity self)
    : folder_(std::move(folder)),
      file_(folder_ / ("open-write-" + safeName(programmer))),
      device_(std::move(device)),
      self_(self) {}

void WriteRecordFile::keep(const OpenWrite& write) {
  // A record that cannot be kept only costs the next run its recovery; the
  // write itself goes on.
  ::mkdir(folder_.c_str(), 0700);
  std::ostringstream text;
  text << Heading << "\nwriter " << self_.pid << ' ' << self_.startTime << "\ndevice " << device_ << "\nblocks "
       << write.taken << ' ' << write.total << '\n';
  const std::string bytes = text.str();
  const std::filesystem::path part = file_.string() + ".part";
  // O_NOFOLLOW refuses a symlink at the .part name, O_TRUNC drops an earlier leftover part, and
  // mode 0600 keeps the file private.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // A short write counts as a failure, and the partial file is unlinked below.
  const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  // Renamed whole, so a run killed meanwhile leaves the old record or the new.
  if (!written || ::rename(part.c_str(), file_.c_str()) != 0) ::unlink(part.c_str());
}

void WriteRecordFile::clear() { ::unlink(file_.c_str()); }

LeftOpen WriteRecordFile::takeLeftOpen() {
  // Caching the first answer means the clears inside look() happen once, and later calls report
  // the same kind after the file is gone.
  if (!looked_) looked_ = look();
  return *looked_;
}

LeftOpen WriteRecordFile::look() {
  LeftOpen left;
  std::error_code error;
  // No file, or an error checking for it, gives the default LeftOpen.
  if (!std::filesystem::exists(file_, error)) return left;
  std::ifstream in(file_);
  std::string heading;
  std::string writerWord;
  std::string deviceWord;
  std::string blocksWord;
  WriterIdentity writer;
  std::string device;
  OpenWrite write;
  // The first line must equal the heading; the rest is read word by word, so only the order of the
  // fields is checked, not where the lines break.
  std::getline(in, heading);
  in >> writerWord >> writer.pid >> writer.startTime >> deviceWord >> device >> blocksWord >> write.taken >>
      write.total;
  std::string rest;
  // Reading one more word must fail, so nothing may follow the last number.
  const bool parsed = in && heading == Heading && writerWord == "writer" && deviceWord == "device" &&
                      blocksWord == "blocks" && !(in >> rest);
  // The record reads "blocks taken total": total must be 1 to MaxBlocks and taken at most total,
  // so "blocks 5 3" and "blocks 0 0" are both Damaged.
  if (!parsed || write.total == 0 || write.total > MaxBlocks || write.taken > write.total) {
    clear();
    left.kind = LeftOpen::Kind::Damaged;
    left.detail = file_.string();
    return left;
  }
  // A record written by this same process is never reported as another live writer; it goes on to
  // the device check.
  if (!(writer == self_) && WriterAlive(writer)) {
    left.kind = LeftOpen::Kind::WriterAlive;
    left.detail = std::to_string(writer.pid);
    return left;
  }
  // The bus and address no longer match, so the record is cleared and reported as Replugged.
  if (device != device_) {
    clear();
    left.kind = LeftOpen::Kind::Replugged;
    return left;
  }
  // Only the Owed case hands back the block counts.
  left.kind = LeftOpen::Kind::Owed;
  left.write = write;
  return left;
}

}  // namespace brennik::usb
