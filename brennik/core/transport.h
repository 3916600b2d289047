#pragma once
// Timed transfers over the pipes. A transfer returns only once it has moved
// its whole count; at each deadline that finds it short, the user chooses
// between waiting again and ending the run. Every wait cycle raises the wait
// factor by one, so deadlines grow within an operation.
#include <cstdint>
#include <span>
#include <string>

#include "brennik/core/clock.h"
#include "brennik/core/command_block.h"
#include "brennik/core/interaction.h"
#include "brennik/core/pipes.h"

namespace brennik {

// Failure texts naming the step a transfer serves.
inline constexpr const char* CommandSendFailure = "Ошибка посылки команды программатору!";
inline constexpr const char* AnswerReceiveFailure = "Ошибка приема ответа от программатора!";
inline constexpr const char* DataReceiveFailure = "Ошибка приема данных от программатора!";
inline constexpr const char* DataSendFailure = "Ошибка записи в MainOut";

// The deadline of one wait cycle for `count` bytes with factor 1.
Millis CycleDeadline(bool isWrite, std::size_t count);

class Transport {
 public:
  Transport(Pipes& pipes, Interaction& interaction, Clock& clock)
      : pipes_(pipes), interaction_(interaction), clock_(clock) {}

  // Throw ProgramEnd(UserEnded) when the user ends the run at a failure.
  void WritePipe(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure);
  void ReadPipe(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure);
  // Sends the command block, receives the answer, returns its status byte.
  std::uint8_t ExchangeCommand(CommandBlock& command, AnswerBlock& answer);

  std::int32_t waitFactor() const { return waitFactor_; }
  void setWaitFactor(std::int32_t factor) { waitFactor_ = factor; }

 private:
  void run(Pipe pipe, std::span<std::uint8_t> buffer, const std::string& failure, bool isWrite);
  // One wait cycle: the bytes moved by its deadline (0 while still pending).
  std::size_t cycle(Transfer& transfer, Millis deadline);

  Pipes& pipes_;
  Interaction& interaction_;
  Clock& clock_;
  std::int32_t waitFactor_ = 1;
};

}  // namespace brennik
