/*
 * Writes a chosen image file to the identified chip, then reads the chip back and compares it with
 * the same file. writeSetup builds the command block by Type, calling ChipErase first for Eprom
 * chips whose write code asks for it. After that the blocks stream to the data pipe and the status
 * answer is taken. Then compareWithFile opens the file again for the verify. The input is opened
 * before the blank check and the command, and is closed on the early returns before the data
 * phase.
 */
#include <algorithm>
#include <optional>

#include "brennik/core/chip_operations.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/image_file.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"
#include "brennik/core/user_files.h"

namespace brennik {
namespace {

constexpr Text InputReadError = Text("Ошибка при чтении входного файла");

// Only the low seven bits name the algorithm and bit 80h is a flag, so 83h counts as code 3 while
// 85h is unknown.
bool knownWriteCode(std::uint8_t tWrite) {
  const int algorithm = tWrite & 0x7F;
  return algorithm >= 1 && algorithm <= 4;
}

}  // namespace

// Only Eprom chips with a write code of exactly 1 or 3 are erased first; 81h or 83h, carrying the
// flag bit, are not.
bool ChipOperations::writeErasesFirst(bool doNotErase) const {
  return !doNotErase && CurrentChip.Type == chip_type::Eprom && (CurrentChip.tWrite == 1 || CurrentChip.tWrite == 3);
}

// Builds the write command for the chip's Type, erasing first where the
// chip's write code asks for it. False when the write cannot go on.
bool ChipOperations::writeSetup(bool doNotErase, bool& failedByErase) {
  failedByErase = false;
  const std::uint16_t type = CurrentChip.Type;
  if (type == chip_type::Eprom) {
    if (writeErasesFirst(doNotErase)) {
      log_.append(localized("  Чип требует стирание."));
      // ChipErase identifies the chip again and rewrites CommandBlock_, which is why the write
      // command below is built only after it returns.
      if (!ChipErase()) {
        failedByErase = true;
        return false;
      }
    }
    const std::uint32_t start = startAddress();
    CommandBlock_[0] = command::WriteByte;
    // Bit 80h of the write code becomes flag 10h in the address field, as tErase's high bit does
    // for an erase.
    SetAddressField(CommandBlock_, start, (CurrentChip.tWrite & 0x80) != 0 ? std::uint8_t{0x10} : std::uint8_t{0});
    if (!knownWriteCode(CurrentChip.tWrite)) {
      log_.append(log_text::WriteAlgorithmUnknown.str());
      return false;
    }
    CommandBlock_[4] = static_cast<std::uint8_t>(CurrentChip.tWrite & 0x7F);
    return true;
  }
  if (type == chip_type::FlashFC || type == chip_type::FlashFD || type == chip_type::FlashFE) {
    const std::uint32_t start = startAddress();
    std::uint8_t sizeClass = 1;
    std::uint8_t flag = 0x10;
    // The size picks the class and flag: 65536 gives class 2 with flag 20h, and a size not listed
    // keeps class 1 with flag 10h.
    switch (CurrentChip.Size) {
      case 8192:
      case 16384: sizeClass = 4; flag = 0x40; break;
      case 32768: sizeClass = 3; flag = 0x40; break;
      case 65536: sizeClass = 2; flag = 0x20; break;
      default: break;
    }
    CommandBlock_[0] = command::WriteFlash;
    SetAddressField(CommandBlock_, start, flag);
    CommandBlock_[4] = sizeClass;
    CommandBlock_[5] = type == chip_type::FlashFD ? 40 : 10;
    CommandBlock_[6] = 50;
    CommandBlock_[7] = 0;
    CommandBlock_[8] = 0;
    CommandBlock_[9] = 0;
    return true;
  }
  return false;
}

bool ChipOperations::ChipWrite(bool doNotErase) {
  log_.append("");
  log_.append(localized("+++ Начало записи чипа."));
  if (!IdentifyChip()) return false;
  log_.append(chipLine(localized("  Чип определен: %1. Объем: %2 байт(а).")));

  const auto chosen = chooseImageFile();
  if (!chosen) {
    log_.append(log_text::WriteCancelled.str());
    return false;
  }
  const std::string& name = *chosen;
  auto input = ImageInput::Open(name, loadedImage_ ? &*loadedImage_ : nullptr);
  if (!input) {
    log_.append(fill(log_text::FileNotOpened.str(), {name}));
    return false;
  }

  // Without an erase first, bits already programmed would stay programmed.
  if (checkBlank_ && !writeErasesFirst(doNotErase) && !chipIsBlank()) {
    input->Close();
    return false;
  }

  bool failedByErase = false;
  const bool setUp = writeSetup(doNotErase, failedByErase);
  // Set after writeSetup because an erase done there leaves factor 2; Eprom and FlashFC/FE go back
  // to 1, and FlashFD keeps 2.
  switch (CurrentChip.Type) {
    case chip_type::Eprom:
    case chip_type::FlashFC:
    case chip_type::FlashFE: transport_.setWaitFactor(1); break;
    case chip_type::FlashFD: transport_.setWaitFactor(2); break;
    default: break;
  }
  if (!setUp) {
    input->Close();
    // An erase that failed has logged its own reason, so the Type message is not added.
    if (!failedByErase) log_.append(log_text::TypeAlgorithmUnknown.str());
    return false;
  }
  if (transport_.ExchangeCommand(CommandBlock_, AnswerBlock_) != 0) {
    log_.append(log_text::WriteCommandRefused.str());
    input->Close();
    return false;
  }

  log_.append(localized("  Чип записывается подождите..."));
  const auto blocks = static_cast<std::uint32_t>(CurrentChip.Size / DataBlockSize);
  ImageChecksums written;
  const Millis begin = clock_.now();
  std::uint32_t sent = 0;
  try {
    // Each block is read from the file, added to the checksums and sent; a failed file read goes
    // to FileErrorEnd.
    while (sent < blocks) {
      if (!input->ReadRecord(DataBlock_)) FileErrorEnd(interaction_, InputReadError.str());
      written.update(DataBlock_);
      transport_.WritePipe(Pipe::DataOut, DataBlock_, DataSendFailure.str());
      ++sent;
      log_.progress(localized("Запись"), std::uint64_t{sent} * DataBlockSize, std::uint64_t{blocks} * DataBlockSize);
    }
  } catch (...) {
    // A write cut short: how much of the image went to the chip.
    log_.append(fill(localized("  Записано %1 байт из %2."), {std::to_string(std::uint64_t{sent} * DataBlockSize),
                                                             std::to_string(std::uint64_t{blocks} * DataBlockSize)}));
    throw;
  }
  const Millis end = clock_.now();
  input->Close();
  receiveStatus();
  bool succeeded = true;
  if (AnswerBlock_[0] != 0) {
    log_.append(log_text::WriteReportedFailed.str());
    succeeded = false;
  }
  // Whole seconds by integer division, so 2500 ms is logged as 2.
  log_.append(fill(localized("  Чип записан за: %1 секунд."), {std::to_string((end - begin).count() / 1000)}));
  log_.append(localized("  Проверяется правильность записи."));

  // The report takes the checksums of the file data that was sent, not of a read-back;
  // compareWithFile gets no readSums here.
  report_.checksums = written;
  MismatchReport mismatches;
  const Comparison verified = compareWithFile(name, localized("Проверка записи"), mismatches, nullptr);
  if (!verified.opened) return false;
  report_.mismatches = mismatches;
  // A failed write status is still followed by the verify, but the result stays false whatever the
  // comparison finds.
  if (!verified.statusOk) succeeded = false;
  const std::uint32_t errors = mismatches.count();
  if (errors == 0) {
    log_.append(localized("  Чип записан без ошибок."));
  } else {
    log_.append(fill(log_text::WriteErrors.str(), {std::to_string(errors)}));
  }
  return succeeded && errors == 0;
}

}  // namespace brennik
