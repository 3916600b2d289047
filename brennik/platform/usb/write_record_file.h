#pragma once
// The record of a write in its data phase, as a small file per programmer
// under $XDG_RUNTIME_DIR/brennik (private to the user, gone at logout and
// reboot). It names its writer (PID and start time, so a reused PID is not
// taken for it) and the device as enumerated (bus and address, which change
// when the programmer is replugged).
#include <filesystem>
#include <optional>
#include <string>

#include "brennik/core/open_write_record.h"

namespace brennik::usb {

struct WriterIdentity {
  long pid = 0;
  unsigned long long startTime = 0;  // clock ticks after boot, as /proc gives it
  bool operator==(const WriterIdentity&) const = default;
};

// This process.
WriterIdentity CurrentWriter();
// The process `pid` as it runs now; nullopt when there is none.
std::optional<WriterIdentity> WriterOf(long pid);
// Whether that process still runs (a PID now used by another process is not it).
bool WriterAlive(const WriterIdentity& writer);

// $XDG_RUNTIME_DIR/brennik; nullopt when XDG_RUNTIME_DIR is unset or not absolute.
std::optional<std::filesystem::path> WriteRecordFolder();

class WriteRecordFile final : public OpenWriteRecord {
 public:
  // `programmer` names the file (the bus-port name); `device` is the device
  // as enumerated now ("BUS.ADDRESS").
  WriteRecordFile(std::filesystem::path folder, const std::string& programmer, std::string device,
                  WriterIdentity self = CurrentWriter());

  void keep(const OpenWrite& write) override;
  void clear() override;
  // Read once; later calls give the same (the open looks before the read-off,
  // the first operation again).
  LeftOpen takeLeftOpen() override;

  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::string device_;
  WriterIdentity self_;
  std::optional<LeftOpen> looked_;
  LeftOpen look();
};

}  // namespace brennik::usb
