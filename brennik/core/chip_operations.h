#pragma once
// The programmer session's state (the three protocol buffers, the current
// chip, the wait factor) and the chip operations that work on it. Each
// operation logs its own lines; the button handlers of Programmer bracket them.
#include <cstdint>
#include <string>

#include "brennik/core/chip.h"
#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/command_block.h"
#include "brennik/core/current_stop.h"
#include "brennik/core/interaction.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/user_files.h"
#include "brennik/core/pipes.h"
#include "brennik/core/transport.h"

namespace brennik {

class ChipOperations {
 public:
  ChipOperations(Pipes& pipes, ChipTable& table, Interaction& interaction, OperationLog& log, Clock& clock,
                 NewFiles& files)
      : table_(table),
        interaction_(interaction, stop_),
        log_(log),
        clock_(clock),
        files_(files),
        transport_(pipes, interaction_, clock, stop_) {}

  bool IdentifyChip();
  bool ChipRead(bool doNotSave);
  bool ChipErase();
  bool ChipWrite(bool doNotErase);

  Transport& transport() { return transport_; }
  // The operation now running takes its stop from here.
  CurrentStop& currentStop() { return stop_; }
  const Chip& currentChip() const { return CurrentChip; }
  // "  <Name>. Объем: <Size> байт(а)." with the given prefix.
  std::string chipLine(const std::string& prefix) const;

 private:
  // The start address of the current chip; an unknown size ends the run.
  std::uint32_t startAddress();
  void burstRead(bool clearParameters);
  void receiveBlock(const char* step, std::uint32_t index, std::uint32_t blocks);
  void receiveStatus();
  bool writeSetup(bool doNotErase, bool& failedByErase);

  ChipTable& table_;
  CurrentStop stop_;
  StoppableInteraction interaction_;
  OperationLog& log_;
  Clock& clock_;
  NewFiles& files_;
  Transport transport_;

  CommandBlock CommandBlock_{};
  AnswerBlock AnswerBlock_{};
  DataBlock DataBlock_{};
  Chip CurrentChip;
};

}  // namespace brennik
