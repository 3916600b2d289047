#pragma once
// The programmer session's state (the three protocol buffers, the current
// chip, the wait factor) and the chip operations that work on it. Each
// operation logs its own lines; the button handlers of Programmer bracket them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brennik/core/chip.h"
#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/command_block.h"
#include "brennik/core/current_stop.h"
#include "brennik/core/image_format.h"
#include "brennik/core/interaction.h"
#include "brennik/core/mismatch_report.h"
#include "brennik/core/operation_log.h"
#include "brennik/core/operation_report.h"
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
  // Reads the whole chip and compares it with a file of the chip's size; the
  // chip is not written. True when they match.
  bool ChipVerify();

  // A table Code (four hex digits) that identification uses instead of the
  // lookup of the codes read; nullopt for the lookup.
  void setChipByHand(std::optional<std::string> code) { chipByHand_ = std::move(code); }
  // How image files are read and written (their format, a record's length).
  void setImageFiles(const ImageFileOptions& options) { imageFiles_ = options; }
  // What the operation now running (or the last one) found; reset by startReport.
  void startReport(const char* operation) {
    report_ = OperationReport{operation, {}, {}, {}};
    image_ = {};
  }
  const OperationReport& report() const { return report_; }
  // The bytes the operation now running (or the last one) read from the
  // chip, and the file it compared them with (empty when none), for viewing.
  const ChipImage& image() const { return image_; }
  void keepImages(bool keep) { keepImage_ = keep; }
  // "Проверять чистоту": a write that does not erase first reads the chip
  // and starts only when every byte is FFh.
  void checkBlankBeforeWrite(bool check) { checkBlank_ = check; }

  Transport& transport() { return transport_; }
  // The operation now running takes its stop from here.
  CurrentStop& currentStop() { return stop_; }
  const Chip& currentChip() const { return CurrentChip; }
  // After an identification that found no record: the code tried first (the
  // pair the programmer reports for the chip), for offering to add it. None
  // when every code read was 0000 or FFFF: no chip answered (an empty socket,
  // a bad contact), so there is nothing to add.
  const std::optional<std::string>& unknownChipCode() const { return unknownChipCode_; }
  // `pattern` (in the language in use) with the chip's Name for %1 and its
  // Size for %2, e.g. "  %1. Объем: %2 байт(а).".
  std::string chipLine(std::string_view pattern) const;

 private:
  // The start address of the current chip; an unknown size ends the run.
  std::uint32_t startAddress();
  void burstRead(bool clearParameters);
  void receiveBlock(const char* step, std::uint32_t index, std::uint32_t blocks);
  void receiveStatus();
  bool writeSetup(bool doNotErase, bool& failedByErase);
  // Whether a write of the current chip erases it first.
  bool writeErasesFirst(bool doNotErase) const;
  // Reads the whole chip; true when every byte is FFh, else logs the first
  // that is not. The command block is left as it was.
  bool chipIsBlank();
  // Fills CurrentChip from the record of `code`, logging that it was chosen by hand.
  bool useRecordByHand(const std::string& code);
  // After "Чип не определен!": lets the user choose a record, where offered.
  bool offerRecordByHand();
  void reportChip();
  // The open dialog until a file of the chip's size is chosen (the size
  // questions as for a write); nullopt when the user gives up.
  std::optional<std::string> chooseImageFile();
  struct Comparison {
    bool opened = false;    // false: the file could not be opened again (logged)
    bool statusOk = false;  // the status answer after the read-back
  };
  // Reads the whole chip back and compares it with the file `name`, block by
  // block; `readSums`, when given, takes the checksums of what was read.
  Comparison compareWithFile(const std::string& name, const char* step, MismatchReport& mismatches,
                             ImageChecksums* readSums);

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
  std::optional<std::string> unknownChipCode_;
  ChipImage image_;
  bool keepImage_ = true;
  bool checkBlank_ = false;
  std::optional<std::string> chipByHand_;
  ImageFileOptions imageFiles_;
  // The image of the HEX or S-record file chooseImageFile took; none for a
  // binary file, which is read block by block.
  std::optional<std::vector<std::uint8_t>> loadedImage_;
  OperationReport report_;
};

}  // namespace brennik
