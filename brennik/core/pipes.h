#pragma once
// The four programmer pipes as the protocol sees them. The real programmer
// (libusb) and the emulator both sit behind this interface.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "brennik/core/clock.h"
#include "brennik/core/open_write_record.h"
#include "brennik/core/stop_token.h"

namespace brennik {

// Pipe numbers as the device names them; the direction is fixed per pipe.
enum class Pipe : int {
  Answer = 0,   // programmer to host, 16-byte answers and status answers
  Command = 1,  // host to programmer, 16-byte command blocks
  DataIn = 2,   // programmer to host, 4096-byte data blocks
  DataOut = 3,  // host to programmer, 4096-byte data blocks
};

constexpr bool isInPipe(Pipe p) { return p == Pipe::Answer || p == Pipe::DataIn; }

struct TransferState {
  enum class Phase {
    Pending,    // still under way
    Completed,  // finished without error (transferred may still be short)
    Failed,     // finished with an error; transferred is what moved before it
  };
  Phase phase = Phase::Pending;
  std::size_t transferred = 0;
};

// One transfer under way. It keeps running across any number of waits until
// it finishes; destroying a pending transfer cancels it and waits until the
// buffer is no longer touched.
class Transfer {
 public:
  virtual ~Transfer() = default;
  // Blocks (in the OS, or by advancing a fake clock) until the transfer has
  // finished, `timeout` has passed or `stop` is raised, and reports the state
  // then. A stopped wait leaves the transfer as it is; the caller sees the
  // stop on the token.
  virtual TransferState wait(Millis timeout, const StopToken& stop) = 0;
  // A wait nothing can stop.
  TransferState wait(Millis timeout) {
    const StopToken never;
    return wait(timeout, never);
  }
};

class Pipes {
 public:
  virtual ~Pipes() = default;
  // Starts one transfer of buffer.size() bytes on the pipe: into the buffer
  // for an in pipe, out of it for an out pipe. The buffer must outlive the
  // returned transfer. Never returns null.
  virtual std::unique_ptr<Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) = 0;
  // Where this programmer's open write is recorded across processes; null
  // where no other process can meet the same device (the emulators).
  virtual OpenWriteRecord* openWriteRecord() { return nullptr; }
};

}  // namespace brennik
