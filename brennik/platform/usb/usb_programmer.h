#pragma once
// Opening the USB programmer: find it, open it and its four pipes. What the
// front ends call at start-up; closing is destroying the returned Pipes.
#include <chrono>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <string>

#include "brennik/core/pipes.h"
#include "brennik/core/program_end.h"
#include "brennik/core/programmer_unavailable.h"
#include "brennik/platform/usb/stale_input.h"
#include "brennik/platform/usb/write_record_file.h"

namespace brennik {

struct UsbOpenOptions {
  // The pauses while the pipes open (100 ms each). Empty: really sleep.
  // Tests pass a function that only records the pauses.
  std::function<void(std::chrono::milliseconds)> sleep;
  // How long closing a transfer waits for its cancellation when the device
  // has gone without a word; after that the transfer is set aside until the
  // device is closed.
  std::chrono::milliseconds cancelLimit{2000};
  // Before the first command, what the programmer was left with is taken off
  // until its pipes stay quiet this long (what a clean start costs) ...
  std::chrono::milliseconds staleWait{50};
  // ... or at most this long in all.
  std::chrono::milliseconds staleTotal{30000};
  // The clock of that read-off; null: the steady clock.
  Clock* clock = nullptr;
  // Told what the read-off found and what it cost; may be empty. Not
  // called when the programmer is in a write its record owes (no read-off).
  std::function<void(const usb::StaleInput&)> onStaleInput{};
  // Where the record of a write in its data phase is kept (see
  // WriteRecordFile); empty: $XDG_RUNTIME_DIR/brennik, and no record at all
  // when that is unset.
  std::filesystem::path recordFolder{};
  // The writer the record names; empty: this process. Tests name a gone one.
  std::optional<usb::WriterIdentity> writer{};
  // Which programmer, by bus-port name or serial (see listProgrammers());
  // empty: the first one found. A name no programmer answers to throws
  // UnknownProgrammer (exit code: bad arguments).
  std::string device{};
};

// The programmer is there but this user may not open it. The message stays
// the usual start-up message; detail() says why and gives the one command
// that installs our udev rule. Front ends print the detail on standard error.
class UsbAccessDenied : public ProgrammerUnavailable {
 public:
  UsbAccessDenied(int exitCode, const std::string& message, std::string detail)
      : ProgrammerUnavailable(exitCode, message, Unavailable::NoAccess, std::move(detail)) {}
};

// The one command that installs our udev rule, after a line saying that the
// programmer at `where` ("шина 1, адрес 5") may not be opened.
std::string UsbAccessHint(const std::string& where);

// Finds the first present programmer (or the one options.device names), opens
// it, claims its interface and checks its four pipes. Then it brings back a
// programmer that a killed run or a stall left out of step: it clears a halt
// on each of the four pipes, reads off the answers and data blocks already
// waiting (sending nothing), so the first command meets a clean programmer;
// a write a killed run left open is finished by the first operation, from
// the record the returned pipes keep. Returns only with
// everything open; any failure
// throws ProgramEnd(exit_code::Fatal, message) with one of (in the user's language):
//   "Не удалось получить доступ к устройству!"   no programmer found
//   "Ошибка открытия USB устройства!"            found, but it cannot be opened
//   "Ошибка открытия :<pipe path>!"              a pipe still missing after ten attempts
// (ProgrammerUnavailable when nothing is on the bus, the interface is held by
// another program or the device will not open; UsbAccessDenied, one of them,
// when the cause is a lack of permission). The closing
// sentence of the fatal box is the front end's to add.
std::unique_ptr<Pipes> openProgrammer(const UsbOpenOptions& options = {});

}  // namespace brennik
