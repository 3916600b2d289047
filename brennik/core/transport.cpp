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
  answerOwed_ = code == command::BurstRead || code == command::EraseByte || code == command::EraseFlash || write;
}

namespace {

// Whether a transfer that has not come yet came within `timeout`.
bool cameWithin(Transfer& transfer, Millis timeout) {
  const StopToken never;
  return transfer.wait(timeout, never).phase == TransferState::Phase::Completed;
}

}  // namespace

bool Transport::finishWrite() {
  // Slices of a block's write deadline: between them the answer pipe is
  // looked at, since a block that went out as the stop came may have
  // reached the programmer uncounted, and then it wants one block less.
  constexpr Millis Slice{1000};
  DataBlock padding;
  padding.fill(0xFF);
  AnswerBlock status{};
  for (; writeBlocksOwed_ > 0; --writeBlocksOwed_) {
    const auto transfer = pipes_.start(Pipe::DataOut, padding);
    bool taken = false;
    for (Millis waited{0}; !taken && waited < CycleDeadline(true, padding.size()); waited += 2 * Slice) {
      taken = cameWithin(*transfer, Slice);
      if (!taken && cameWithin(*pipes_.start(Pipe::Answer, status), Slice)) {
        answerOwed_ = false;
        return true;
      }
    }
    if (!taken) return false;
  }
  return true;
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
  if (answered && writeBlocksOwed_ > 0) answered = finishWrite();
  if (answered && answerOwed_) take(Pipe::Answer, AnswerBlock{}.size());
  blocksOwed_ = 0;
  writeBlocksOwed_ = 0;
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
  const auto transfer = pipes_.start(pipe, buffer);
  const Millis base = CycleDeadline(isWrite, count);
  for (;;) {
    const Millis deadline = clock_.now() + base * static_cast<std::int64_t>(waitFactor_);
    ++waitFactor_;
    const std::size_t moved = cycle(*transfer, deadline);
    if (moved >= count) {
      if (pipe == Pipe::DataIn && blocksOwed_ > 0) --blocksOwed_;
      if (pipe == Pipe::DataOut && writeBlocksOwed_ > 0) --writeBlocksOwed_;
      // An answer ends whatever the programmer owed.
      if (pipe == Pipe::Answer) {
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
