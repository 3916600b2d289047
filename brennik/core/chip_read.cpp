/*
 * Reads the whole chip after identification and, unless asked not to save, stores it in a new file
 * that gets its name only once the read is complete. Binary images are written block by block as
 * they arrive. HEX and S-record images are gathered in memory and written as one text at the end.
 * The checksums, the kept image and the blank test are all fed from the same loop, and the status
 * answer is taken after the file is committed.
 */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "brennik/core/chip_operations.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/image_file.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"
#include "brennik/core/user_files.h"

namespace brennik {
namespace {

std::string hex4(std::uint16_t value) {
  char text[5];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
  return text;
}

constexpr Text OutputWriteError = Text("Ошибка при записи выходного файла");

}  // namespace

bool ChipOperations::ChipRead(bool doNotSave) {
  if (!IdentifyChip()) return false;
  std::unique_ptr<NewFile> output;  // without a name until it is complete
  ImageFormat format = ImageFormat::Binary;
  std::vector<std::uint8_t> whole;  // a HEX or S-record file is written once the chip is read
  std::string name;
  // Logs the refusal of a name that already exists and ends the read; used both before the read
  // and when the name was taken while reading.
  const auto refuseExisting = [&] {
    log_.append(fill(log_text::FileExists.str(), {name}));
    log_.append(localized("  Операция чтения отмена."));
    log_.append("");
    return false;
  };
  if (!doNotSave) {
    auto chosen = interaction_.chooseSaveFile();
    if (!chosen) {
      log_.append(log_text::ReadCancelled.str());
      log_.append("");
      return false;
    }
    name = *chosen;
    // A size of 0 or more means the name already exists; only a negative size lets a new file be
    // created.
    if (FileSizeByName(name) >= 0) return refuseExisting();
    auto created = files_.CreateNew(name);
    if (!created.file) {
      log_.append(fill(log_text::FileNotCreated.str(), {name}));
      return false;
    }
    output = std::move(created.file);
    // The format is decided from the name and the options; with doNotSave it stays Binary, so
    // whole is never filled.
    format = ImageFormatForSaving(name, imageFiles_);
  }
  log_.append(chipLine(localized("  Чип определен: %1. Объем: %2 байт(а).")));
  log_.append(localized("  Производится чтение."));
  burstRead(false);
  if (transport_.ExchangeCommand(CommandBlock_, AnswerBlock_) != 0) {
    interaction_.error(log_text::ReadCommandRefused.str());
    return false;  // the new file goes: nothing was read into it
  }
  bool blank = true;
  ImageChecksums readSums;
  const Millis begin = clock_.now();
  const auto blocks = static_cast<std::uint32_t>(CurrentChip.Size / DataBlockSize);
  if (keepImage_) image_.chip.reserve(static_cast<std::size_t>(blocks) * DataBlockSize);
  if (format != ImageFormat::Binary) whole.reserve(static_cast<std::size_t>(blocks) * DataBlockSize);
  for (std::uint32_t k = 0; k < blocks; ++k) {
    receiveBlock(localized("Чтение"), k, blocks);
    if (format != ImageFormat::Binary) {
      whole.insert(whole.end(), DataBlock_.begin(), DataBlock_.end());
    } else if (output && !output->WriteRecord(DataBlock_)) {
      FileErrorEnd(interaction_, OutputWriteError.str());
    }
    readSums.update(DataBlock_);
    if (keepImage_) image_.chip.insert(image_.chip.end(), DataBlock_.begin(), DataBlock_.end());
    // Once a block holds a byte other than FFh, the && skips all_of for every remaining block.
    blank = blank && std::all_of(DataBlock_.begin(), DataBlock_.end(), [](std::uint8_t byte) { return byte == 0xFF; });
  }
  const std::uint16_t checksum = readSums.sum16();
  const Millis end = clock_.now();
  report_.checksums = readSums;
  // Every byte is synced and named here: the file stays even if the status
  // answer below reports a failure or never comes.
  if (output && format != ImageFormat::Binary) {
    const std::string text = ImageFileText(whole, format, imageFiles_.recordBytes);
    if (!output->WriteRecord({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
      FileErrorEnd(interaction_, OutputWriteError.str());
    }
  }
  const NewFile::Named named = output ? output->Commit() : NewFile::Named::Done;
  output.reset();
  // Failed ends the run here, before the status answer; AlreadyExists is acted on only after
  // receiveStatus has taken it.
  if (named == NewFile::Named::Failed) FileErrorEnd(interaction_, OutputWriteError.str());
  receiveStatus();
  // A file that took the name while we read is kept, and ours is dropped.
  if (named == NewFile::Named::AlreadyExists) return refuseExisting();
  if (AnswerBlock_[0] != 0) {
    log_.append(log_text::ReadReportedFailed.str());
    return false;
  }
  log_.append(fill(localized("  Чип считан за: %1 миллисекунд."), {std::to_string((end - begin).count())}));
  // The checksum line appears only for a chip that is not blank; for one of all FFh bytes the log
  // just says it is clean.
  log_.append(blank ? std::string(localized("  Чип чист.")) : fill(localized("  Контрольная сумма:%1h."), {hex4(checksum)}));
  if (!doNotSave) log_.append(fill(localized("  Содержимое сохранено в файле: \"%1\"."), {name}));
  return true;
}

}  // namespace brennik
