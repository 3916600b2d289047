#pragma once
// Timed transfers over the pipes. A transfer returns only once it has moved
// its whole count; at each deadline that finds it short, the user chooses
// between waiting again and ending the run. Every wait cycle raises the wait
// factor by one, so deadlines grow within an operation.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "brennik/core/clock.h"
#include "brennik/core/command_block.h"
#include "brennik/core/current_stop.h"
#include "brennik/core/interaction.h"
#include "brennik/core/localized.h"
#include "brennik/core/pipes.h"

namespace brennik {

// Failure texts naming the step a transfer serves.
inline constexpr Text CommandSendFailure = Text("Ошибка посылки команды программатору!");
inline constexpr Text AnswerReceiveFailure = Text("Ошибка приема ответа от программатора!");
inline constexpr Text DataReceiveFailure = Text("Ошибка приема данных от программатора!");
inline constexpr Text DataSendFailure = Text("Ошибка записи в MainOut");

// The deadline of one wait cycle for `count` bytes with factor 1.
Millis CycleDeadline(bool isWrite, std::size_t count);

class Transport {
 public:
  Transport(Pipes& pipes, Interaction& interaction, Clock& clock, const CurrentStop& stop)
      : pipes_(pipes), interaction_(interaction), clock_(clock), stop_(stop) {}

  // Throw ProgramEnd(UserEnded) when the user ends the run at a failure, and
  // OperationStopped when the operation's stop is raised before or during
  // the transfer (the pending transfer is cancelled on the way out).
  void WritePipe(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure);
  void ReadPipe(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure);
  // Sends the command block, receives the answer, returns its status byte.
  std::uint8_t ExchangeCommand(CommandBlock& command, AnswerBlock& answer);

  // After a stop: takes what the programmer still owes (the data blocks and
  // status of an accepted read, the status of an accepted erase, an answer
  // to a command sent), so the next command finds it idle. A write's data
  // phase is finished with blocks of FFh (programming FFh clears no bit, so
  // the chip bytes not yet written keep what they held on an EPROM or a
  // flash that programs bytes; a flash that erases each page it writes
  // leaves those pages blank), then its status is taken. Nothing stops
  // these waits; each ends when nothing more comes within a time-out.
  void settle();
  // Data blocks an accepted write still expects (0 outside a write).
  std::uint32_t writeBlocksOwed() const { return writeBlocksOwed_; }

  // Where an open write is recorded for the next process (may be null).
  OpenWriteRecord* openWriteRecord() { return pipes_.openWriteRecord(); }
  struct Finished {
    std::uint32_t blocksSent = 0;  // blocks of FFh the programmer took
    bool answered = false;         // its status answer came
  };
  // Finishes a write an earlier process left open, as settle() does: the
  // blocks it owes go out as FFh, then its status answer is taken.
  Finished finishLeftOpen(const OpenWrite& write);

  std::int32_t waitFactor() const { return waitFactor_; }
  void setWaitFactor(std::int32_t factor) { waitFactor_ = factor; }

 private:
  void run(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure, bool isWrite);
  // One wait cycle: the bytes moved by its deadline (0 while still pending).
  std::size_t cycle(Transfer& transfer, Millis deadline);

  Pipes& pipes_;
  Interaction& interaction_;
  Clock& clock_;
  const CurrentStop& stop_;
  std::int32_t waitFactor_ = 1;
  // Finishes an accepted write's data phase with FFh blocks; true once the
  // programmer has taken them all or has answered already.
  bool finishWrite();
  // finishWrite(), then the write's status answer; true once it came.
  bool finishOpenWrite();
  // The record of the open write, kept before each block goes out and
  // cleared at its status answer.
  void keepRecord();
  void closeRecord();
  // What the programmer owes or expects after it accepted `command`.
  void expectAfter(const CommandBlock& command);

  std::uint32_t blocksOwed_ = 0;  // data blocks of an accepted read not yet taken
  std::uint32_t writeBlocksOwed_ = 0;  // data blocks of an accepted write not yet sent
  std::uint32_t writeTotal_ = 0;       // blocks of the open write (0: none open)
  // A data block went out and its transfer was given up: the programmer may
  // have taken it, so it may want one block less than writeBlocksOwed_.
  bool dataOutMaybeTaken_ = false;
  std::uint32_t paddingSent_ = 0;  // blocks of FFh finishWrite() got taken
  bool answerOwed_ = false;
  std::optional<CommandBlock> unanswered_;  // sent, its answer not yet taken
};

}  // namespace brennik
