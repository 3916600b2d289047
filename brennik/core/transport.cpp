#include "brennik/core/transport.h"

#include <vector>

#include "brennik/core/exit_codes.h"
#include "brennik/core/localized.h"
#include "brennik/core/program_end.h"

namespace brennik {

Millis CycleDeadline(bool isWrite, std::size_t count) {
  if (isWrite) return Millis{count <= 16 ? 100000 : 50000};
  return Millis{count <= 16 ? 10000 : 5000};
}

void Transport::WritePipe(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure) {
  run(pipe, buffer, failure, true);
}

void Transport::ReadPipe(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure) {
  run(pipe, buffer, failure, false);
}

std::uint8_t Transport::ExchangeCommand(CommandBlock& command, AnswerBlock& answer) {
  WritePipe(Pipe::Command, command, CommandSendFailure.str());
  unanswered_ = command;
  answerOwed_ = true;
  ReadPipe(Pipe::Answer, answer, AnswerReceiveFailure.str());
  unanswered_.reset();
  if (answer[0] == 0) expectAfter(command);
  return answer[0];
}

void Transport::expectAfter(const CommandBlock& command) {
  // The programmer streams from the start address to the top of its window,
  // and a write takes as much.
  const std::uint8_t code = command[0];
  const std::uint32_t start = static_cast<std::uint32_t>(command[1]) | static_cast<std::uint32_t>(command[2]) << 8 |
                              static_cast<std::uint32_t>(command[3] & 0x07) << 16;
  const auto toTop = static_cast<std::uint32_t>((AddressWindow - start + DataBlockSize - 1) / DataBlockSize);
  const bool write = code == command::WriteByte || code == command::WriteFlash;
  blocksOwed_ = code == command::BurstRead ? toTop : 0;
  writeBlocksOwed_ = write ? toTop : 0;
  writeTotal_ = writeBlocksOwed_;
  dataOutMaybeTaken_ = false;
  answerOwed_ = code == command::BurstRead || code == command::EraseByte || code == command::EraseFlash || write;
  // Before the data phase, so a run killed in it leaves what it owes.
  keepRecord();
}

void Transport::keepRecord() {
  OpenWriteRecord* record = pipes_.openWriteRecord();
  if (record != nullptr && writeTotal_ > 0) record->keep({writeTotal_, writeTotal_ - writeBlocksOwed_});
}

void Transport::closeRecord() {
  if (writeTotal_ == 0) return;
  writeTotal_ = 0;
  if (OpenWriteRecord* record = pipes_.openWriteRecord()) record->clear();
}

namespace {

// Whether a transfer that has not come yet came within `timeout`.
bool cameWithin(Transfer& transfer, Millis timeout) {
  const StopToken never;
  return transfer.wait(timeout, never).phase == TransferState::Phase::Completed;
}

}  // namespace

bool Transport::finishWrite() {
  // How long the programmer may take to program a block and answer: a
  // block that went out uncounted may have been the last one it wanted.
  constexpr Millis LastBlockStatusWait{2000};
  DataBlock padding;
  padding.fill(0xFF);
  AnswerBlock status{};
  while (writeBlocksOwed_ > 0) {
    // Only the last block is in doubt: before it, the status answer is
    // waited for, since a block offered to a programmer that has finished
    // would be data outside a write (a buffered pipe takes it).
    if (writeBlocksOwed_ == 1 && dataOutMaybeTaken_ &&
        cameWithin(*pipes_.start(Pipe::Answer, status), LastBlockStatusWait)) {
      writeBlocksOwed_ = 0;
      answerOwed_ = false;
      return true;
    }
    keepRecord();
    if (!cameWithin(*pipes_.start(Pipe::DataOut, padding), CycleDeadline(true, padding.size()))) return false;
    --writeBlocksOwed_;
    ++paddingSent_;
  }
  return true;
}

bool Transport::finishOpenWrite() {
  bool answered = finishWrite();
  if (answered && answerOwed_) {
    AnswerBlock status{};
    answered = cameWithin(*pipes_.start(Pipe::Answer, status), CycleDeadline(false, status.size()));
    answerOwed_ = false;
  }
  if (answered) closeRecord();
  return answered;
}

Transport::Finished Transport::finishLeftOpen(const OpenWrite& write) {
  writeTotal_ = write.total;
  writeBlocksOwed_ = write.taken < write.total ? write.total - write.taken : 0;
  dataOutMaybeTaken_ = true;
  answerOwed_ = true;
  paddingSent_ = 0;
  Finished finished;
  finished.answered = finishOpenWrite();
  finished.blocksSent = paddingSent_;
  writeBlocksOwed_ = 0;
  writeTotal_ = 0;
  dataOutMaybeTaken_ = false;
  return finished;
}

void Transport::settle() {
  // Each within the deadline of one wait cycle; the first that does not
  // come ends the settling (the device has given up, or never will).
  const auto take = [&](Pipe pipe, std::size_t size) {
    std::vector<std::uint8_t> scratch(size);
    return cameWithin(*pipes_.start(pipe, scratch), CycleDeadline(false, size));
  };
  bool answered = true;
  if (unanswered_) {
    // The answer to a command sent decides what follows it.
    AnswerBlock answer{};
    answered = cameWithin(*pipes_.start(Pipe::Answer, answer), CycleDeadline(false, answer.size()));
    answerOwed_ = false;
    if (answered && answer[0] == 0) expectAfter(*unanswered_);
    unanswered_.reset();
  }
  for (; blocksOwed_ > 0 && answered; --blocksOwed_) answered = take(Pipe::DataIn, DataBlockSize);
  if (answered && writeTotal_ > 0) {
    finishOpenWrite();
  } else if (answered && answerOwed_) {
    take(Pipe::Answer, AnswerBlock{}.size());
  }
  // A write that could not be finished keeps its record for the next run.
  blocksOwed_ = 0;
  writeBlocksOwed_ = 0;
  writeTotal_ = 0;
  dataOutMaybeTaken_ = false;
  answerOwed_ = false;
  unanswered_.reset();
}

std::size_t Transport::cycle(Transfer& transfer, Millis deadline) {
  const StopToken& stop = stop_.token();
  for (;;) {
    const Millis now = clock_.now();
    const TransferState state = transfer.wait(now < deadline ? deadline - now : Millis{0}, stop);
    if (state.phase == TransferState::Phase::Completed) return state.transferred;
    ThrowIfStopped(stop);
    const Millis after = clock_.now();
    if (state.phase == TransferState::Phase::Failed) {
      // A transfer that ended in an error cannot change any more; the cycle
      // still runs out its deadline, asleep.
      if (after < deadline && !clock_.sleepFor(deadline - after, stop)) throw OperationStopped();
      return state.transferred;
    }
    if (after >= deadline) return 0;
  }
}

void Transport::run(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure, bool isWrite) {
  const std::size_t count = buffer.size();
  // A stopped operation starts nothing new.
  ThrowIfStopped(stop_.token());
  if (pipe == Pipe::DataOut) {
    keepRecord();
    dataOutMaybeTaken_ = true;
  }
  const auto transfer = pipes_.start(pipe, buffer);
  const Millis base = CycleDeadline(isWrite, count);
  for (;;) {
    const Millis deadline = clock_.now() + base * static_cast<std::int64_t>(waitFactor_);
    ++waitFactor_;
    const std::size_t moved = cycle(*transfer, deadline);
    if (moved >= count) {
      if (pipe == Pipe::DataIn && blocksOwed_ > 0) --blocksOwed_;
      if (pipe == Pipe::DataOut && writeBlocksOwed_ > 0) --writeBlocksOwed_;
      if (pipe == Pipe::DataOut) dataOutMaybeTaken_ = false;
      // An answer ends whatever the programmer owed.
      if (pipe == Pipe::Answer) {
        closeRecord();
        blocksOwed_ = 0;
        writeBlocksOwed_ = 0;
        answerOwed_ = false;
      }
      return;
    }
    const char* pattern = isWrite ? localized("В USB не записано :%1 байт!") : localized("Из USB не считано :%1 байт!");
    const std::string text = fill(pattern, {std::to_string(count - moved)});
    if (interaction_.transferFailed(text, failure) == FailureChoice::End) {
      throw ProgramEnd(exit_code::UserEnded, text);
    }
  }
}

}  // namespace brennik
