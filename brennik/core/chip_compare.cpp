// Choosing a file of the chip's size and comparing the chip with it: shared
// by the write (its verification) and the verify operation.
#include "brennik/core/chip_operations.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/image_file.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"
#include "brennik/core/user_files.h"

namespace brennik {
namespace {

constexpr Text InputReadError = Text("Ошибка при чтении входного файла");

}  // namespace

std::optional<std::string> ChipOperations::chooseImageFile() {
  // OK at a size question lets the user choose again.
  std::int64_t chosenSize = 0;
  std::string name;
  loadedImage_.reset();
  for (;;) {
    bool ended = false;
    if (auto chosen = interaction_.chooseOpenFile()) {
      name = *chosen;
      chosenSize = FileSizeByName(name);
      if (chosenSize >= 0 && ImageFormatOfFile(name, imageFiles_) != ImageFormat::Binary) {
        // A HEX or S-record file has no size to ask about: it is read whole
        // here, and refused with the line at fault before the chip is touched.
        auto loaded = LoadTextImage(name, ImageFormatOfFile(name, imageFiles_), CurrentChip.Size);
        for (const std::string& line : loaded.lines) log_.append(line);
        if (!loaded.bytes) return std::nullopt;
        loadedImage_ = std::move(loaded.bytes);
        return name;
      }
      if (chosenSize < 0) {
        log_.append(fill(log_text::FileNotFound.str(), {name}));
      } else if (chosenSize > CurrentChip.Size) {
        log_.append(std::string("  ") + log_text::LargerFile.str());
        ended = !interaction_.confirmFileSize(log_text::LargerFile.str(), chosenSize, CurrentChip.Size);
      } else if (chosenSize < CurrentChip.Size) {
        ended = !interaction_.confirmFileSize(log_text::SmallerFile.str(), chosenSize, CurrentChip.Size);
        log_.append(std::string("  ") + log_text::SmallerFile.str());
      } else {
        ended = true;
      }
    }
    if (ended || chosenSize == 0) break;
    chosenSize = 0;
  }
  if (chosenSize != CurrentChip.Size) return std::nullopt;
  return name;
}

ChipOperations::Comparison ChipOperations::compareWithFile(const std::string& name, const char* step,
                                                           MismatchReport& mismatches, ImageChecksums* readSums) {
  // Opened before the burst read, so a file gone meanwhile ends the
  // operation without leaving the programmer in the middle of a data phase.
  auto input = ImageInput::Open(name, loadedImage_ ? &*loadedImage_ : nullptr);
  if (!input) {
    log_.append(fill(log_text::FileNotOpened.str(), {name}));
    return {};
  }
  burstRead(true);
  if (transport_.ExchangeCommand(CommandBlock_, AnswerBlock_) != 0) {
    FatalError(interaction_, localized("  Команду _BurstRead не принято!!!"));
  }
  const auto blocks = static_cast<std::uint32_t>(CurrentChip.Size / DataBlockSize);
  if (keepImage_) {
    image_.chip.reserve(image_.chip.size() + std::size_t{blocks} * DataBlockSize);
    image_.file.reserve(image_.file.size() + std::size_t{blocks} * DataBlockSize);
  }
  DataBlock expected{};
  for (std::uint32_t k = 0; k < blocks; ++k) {
    if (!input->ReadRecord(expected)) FileErrorEnd(interaction_, InputReadError.str());
    receiveBlock(step, k, blocks);
    mismatches.compare(k * DataBlockSize, expected, DataBlock_);
    if (readSums) readSums->update(DataBlock_);
    if (keepImage_) {
      image_.chip.insert(image_.chip.end(), DataBlock_.begin(), DataBlock_.end());
      image_.file.insert(image_.file.end(), expected.begin(), expected.end());
    }
  }
  input->Close();
  receiveStatus();
  const bool statusOk = AnswerBlock_[0] == 0;
  if (!statusOk) log_.append(log_text::ReadReportedFailed.str());
  return {true, statusOk};
}

bool ChipOperations::ChipVerify() {
  log_.append("");
  log_.append(localized("+++ Начало проверки чипа."));
  if (!IdentifyChip()) return false;
  log_.append(chipLine(localized("  Чип определен: %1. Объем: %2 байт(а).")));
  const auto name = chooseImageFile();
  if (!name) {
    log_.append(log_text::VerifyCancelled.str());
    return false;
  }
  log_.append(fill(localized("  Чип сравнивается с файлом: \"%1\"."), {*name}));
  MismatchReport mismatches;
  ImageChecksums readSums;
  const Comparison result = compareWithFile(*name, localized("Проверка"), mismatches, &readSums);
  if (!result.opened) return false;
  report_.checksums = readSums;
  report_.mismatches = mismatches;
  if (mismatches.count() == 0) {
    log_.append(localized("  Чип совпадает с файлом."));
  } else {
    log_.append(fill(log_text::DiffersFromFile.str(), {std::to_string(mismatches.count())}));
  }
  return result.statusOk && mismatches.count() == 0;
}

}  // namespace brennik
