#include "brennik/core/transport.h"

#include <vector>

#include "brennik/core/exit_codes.h"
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
  WritePipe(Pipe::Command, command, CommandSendFailure);
  answerOwed_ = true;
  ReadPipe(Pipe::Answer, answer, AnswerReceiveFailure);
  if (answer[0] == 0) {
    // The programmer streams from the start address to the top of its window.
    const std::uint8_t code = command[0];
    const std::uint32_t start = static_cast<std::uint32_t>(command[1]) | static_cast<std::uint32_t>(command[2]) << 8 |
                                static_cast<std::uint32_t>(command[3] & 0x07) << 16;
    blocksOwed_ = code == command::BurstRead && start < AddressWindow
                      ? static_cast<std::uint32_t>((AddressWindow - start + DataBlockSize - 1) / DataBlockSize)
                      : 0;
    answerOwed_ = code == command::BurstRead || code == command::EraseByte || code == command::EraseFlash;
  }
  return answer[0];
}

void Transport::settle() {
  const StopToken never;
  // Each within the deadline of one wait cycle; the first that does not
  // come ends the settling (the device has given up, or never will).
  const auto take = [&](Pipe pipe, std::size_t size) {
    std::vector<std::uint8_t> scratch(size);
    const auto transfer = pipes_.start(pipe, scratch);
    return transfer->wait(CycleDeadline(false, size), never).phase == TransferState::Phase::Completed;
  };
  bool answered = true;
  for (; blocksOwed_ > 0 && answered; --blocksOwed_) answered = take(Pipe::DataIn, DataBlockSize);
  if (answered && answerOwed_) take(Pipe::Answer, AnswerBlock{}.size());
  blocksOwed_ = 0;
  answerOwed_ = false;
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
      // An answer ends whatever the programmer owed.
      if (pipe == Pipe::Answer) {
        blocksOwed_ = 0;
        answerOwed_ = false;
      }
      return;
    }
    const std::string text = std::string(isWrite ? "В USB не записано :" : "Из USB не считано :") +
                             std::to_string(count - moved) + " байт!";
    if (interaction_.transferFailed(text, failure) == FailureChoice::End) {
      throw ProgramEnd(exit_code::UserEnded, text);
    }
  }
}

}  // namespace brennik
