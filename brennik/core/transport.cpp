#include "brennik/core/transport.h"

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
  ReadPipe(Pipe::Answer, answer, AnswerReceiveFailure);
  return answer[0];
}

std::size_t Transport::cycle(Transfer& transfer, Millis deadline) {
  for (;;) {
    const Millis now = clock_.now();
    const TransferState state = transfer.wait(now < deadline ? deadline - now : Millis{0});
    if (state.phase == TransferState::Phase::Completed) return state.transferred;
    const Millis after = clock_.now();
    if (state.phase == TransferState::Phase::Failed) {
      // A transfer that ended in an error cannot change any more; the cycle
      // still runs out its deadline, asleep.
      if (after < deadline) clock_.sleepFor(deadline - after);
      return state.transferred;
    }
    if (after >= deadline) return 0;
  }
}

void Transport::run(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure, bool isWrite) {
  const std::size_t count = buffer.size();
  const auto transfer = pipes_.start(pipe, buffer);
  const Millis base = CycleDeadline(isWrite, count);
  for (;;) {
    const Millis deadline = clock_.now() + base * static_cast<std::int64_t>(waitFactor_);
    ++waitFactor_;
    const std::size_t moved = cycle(*transfer, deadline);
    if (moved >= count) return;
    const std::string text = std::string(isWrite ? "В USB не записано :" : "Из USB не считано :") +
                             std::to_string(count - moved) + " байт!";
    if (interaction_.transferFailed(text, failure) == FailureChoice::End) {
      throw ProgramEnd(exit_code::UserEnded, text);
    }
  }
}

}  // namespace brennik
