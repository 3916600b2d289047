#include <algorithm>
#include <cstdio>
#include <optional>

#include "brennik/core/chip_operations.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"

namespace brennik {
namespace {

std::string hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

bool ChipOperations::chipIsBlank() {
  log_.append(localized("  Проверяется чистота чипа перед записью."));
  // The write command is built on the block as identification left it.
  const CommandBlock kept = CommandBlock_;
  burstRead(false);
  if (transport_.ExchangeCommand(CommandBlock_, AnswerBlock_) != 0) {
    interaction_.error(log_text::ReadCommandRefused.str());
    return false;
  }
  struct Byte {
    std::uint32_t address;
    std::uint8_t value;
  };
  std::optional<Byte> first;
  const auto blocks = static_cast<std::uint32_t>(CurrentChip.Size / DataBlockSize);
  // The programmer sends the whole chip once asked: every block is taken.
  for (std::uint32_t k = 0; k < blocks; ++k) {
    receiveBlock(localized("Проверка чистоты"), k, blocks);
    if (first) continue;
    const auto at = std::find_if(DataBlock_.begin(), DataBlock_.end(), [](std::uint8_t b) { return b != 0xFF; });
    if (at != DataBlock_.end()) {
      first = Byte{k * static_cast<std::uint32_t>(DataBlockSize) + static_cast<std::uint32_t>(at - DataBlock_.begin()),
                   *at};
    }
  }
  receiveStatus();
  CommandBlock_ = kept;
  if (AnswerBlock_[0] != 0) {
    // The check read itself failed, so it proves nothing.
    log_.append(log_text::ReadReportedFailed.str());
    return false;
  }
  if (first) {
    log_.append(fill(log_text::NotBlank.str(), {hex(first->address, 5), hex(first->value, 2)}));
    return false;
  }
  log_.append(localized("  Чип чист."));
  return true;
}

}  // namespace brennik
