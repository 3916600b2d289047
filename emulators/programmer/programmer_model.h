#pragma once
// The emulated USB programmer: a 512 KB address window with one chip at its
// top, the command set the host uses (80h identify, 83h burst read, A0h/D0h
// erase, B0h/C0h write) with their data phases and status answers.
// While a write expects data it takes every byte the host sends out, on the
// command pipe too, as the chip's next bytes, as the firmware does: a command
// sent into an unfinished write is programmed, and never answered.
// An idle data-out pipe takes blocks by default (a buffered endpoint keeps its
// buffers armed) and drops them; setIdleDataOut() makes it refuse them.
//
// The model is a witness: every transfer the protocol does not define is
// written down as a violation (data outside a write, a command during a data
// phase or with an answer unread, data-in read during a write), and
// endOfSession() adds what the host left unread. Tests fail on any.
//
// The model never blocks and is safe to call from any thread. A transport
// (EmulatedPipes in-process, or a usbdevfs handler) moves bytes by polling:
//   acceptOut(pipe 1 or 3, bytes)  -> NotReady (offer the same bytes again
//                                     later), Completed (count accepted),
//                                     or Failed (count moved before the error)
//   takeIn(pipe 0 or 2, buffer)    -> NotReady (nothing ready yet),
//                                     Completed (count filled), or Failed.
// A transfer starts with its first poll and ends when a poll returns
// Completed, Failed or Stalled; cancel() forgets one given up by the host.
// readyAt() tells when a poll that returned NotReady may succeed, so the
// caller can sleep instead of spinning.
//
// Time comes from the Clock given at construction: pacing (data rate, erase
// time) and stalls are measured against it, so a ManualClock makes every
// timing test instant and reproducible.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "brennik/core/clock.h"
#include "brennik/core/pipes.h"
#include "emulators/programmer/fault_plan.h"

namespace programmer_emu {

using brennik::Millis;
using brennik::Pipe;

constexpr std::uint32_t WindowSize = 0x80000;  // 512 KB address window
constexpr std::size_t BlockSize = 4096;        // one data block
constexpr std::size_t CommandSize = 16;        // command, answer and status blocks

// Where the identify answer carries the chip's two ID bytes.
enum class IdPlace {
  Bytes5And6,     // A[5], A[6]
  Bytes1And2,     // A[1], A[2]
  Bytes3And4,     // A[3], A[4], with A[1] = A[2] = 7Fh (continuation codes)
  Bytes9And10,    // A[9], A[10]
};

struct ChipSpec {
  std::uint32_t size = 65536;  // 8192, 16384, ... 524288 bytes
  std::uint8_t firstId = 0;
  std::uint8_t secondId = 0;
  IdPlace place = IdPlace::Bytes5And6;
  std::uint8_t fill = 0xFF;    // initial contents
};

struct Pacing {
  std::uint32_t bytesPerSecond = 0;  // data blocks on pipes 2 and 3; 0 = instant
  Millis eraseTime{0};               // from the erase command to its status answer
};

enum class IdleDataOut {
  Takes,    // the block is accepted and lost, as a buffered endpoint does
  Refuses,  // the transfer never completes (the endpoint NAKs)
};

struct PipeResult {
  // Stalled: the pipe is halted (count 0); every transfer on it ends so until
  // clearHalt(). A USB transport reports it as a stall, others as a failure.
  enum class Status { NotReady, Completed, Failed, Stalled };
  Status status = Status::NotReady;
  std::size_t count = 0;
};

// One command block as the programmer received it, in arrival order.
using CommandRecord = std::array<std::uint8_t, CommandSize>;

class ProgrammerModel {
 public:
  explicit ProgrammerModel(brennik::Clock& clock);
  ~ProgrammerModel();
  ProgrammerModel(const ProgrammerModel&) = delete;
  ProgrammerModel& operator=(const ProgrammerModel&) = delete;

  // --- set-up and inspection (tests, the demo, the benchmark) ---
  // Puts a chip in the socket (contents = spec.fill) and sets the identify
  // answer from its ID bytes; throws std::invalid_argument for a bad size.
  void insertChip(const ChipSpec& spec);
  // Replaces the whole identify answer (byte 0 is sent as the status of 80h).
  void setIdentifyAnswer(const std::array<std::uint8_t, CommandSize>& answer);
  // Chip contents by chip offset (0 = the chip's first byte).
  void loadChip(std::uint32_t offset, std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> chipContents() const;
  void setFaults(FaultPlan plan);
  FaultPlan faults() const;
  void setPacing(Pacing pacing);
  std::vector<CommandRecord> commandLog() const;
  // What the data-out pipe does with a block while no write expects one.
  void setIdleDataOut(IdleDataOut behaviour);
  // Data blocks the idle data-out pipe took (and dropped) so far.
  std::uint32_t idleBlocksTaken() const;
  // The violations so far, and the same list taken away (a test that
  // provokes one on purpose takes it and checks it).
  std::vector<std::string> violations() const;
  std::vector<std::string> takeViolations();
  // The host is done with the device: answers, data blocks or a write's
  // data phase left open are added as violations (once); returns them all.
  std::vector<std::string> endOfSession();
  // Time the device spent streaming data and erasing (the benchmark's yardstick).
  Millis deviceTime() const;

  // --- the pipes (any thread, never blocks) ---
  PipeResult acceptOut(Pipe pipe, std::span<const std::uint8_t> bytes);
  PipeResult takeIn(Pipe pipe, std::span<std::uint8_t> buffer);
  // The clock time from which a poll of the pipe may succeed; nullopt when
  // nothing will come without the host doing something first (or a stall
  // that never ends).
  std::optional<Millis> readyAt(Pipe pipe) const;
  void cancel(Pipe pipe);
  // The host's clear-halt request for the pipe (harmless on a pipe that is
  // not halted).
  void clearHalt(Pipe pipe);

 private:
  struct Impl;
  mutable std::mutex mutex_;
  brennik::Clock& clock_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace programmer_emu
