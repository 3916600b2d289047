/*
 * Erases the identified chip, then reads it all back and counts the bytes that are not FFh. The
 * command block is built in three layers on the start address. First come the opcode and bytes 5
 * to 7, chosen by Type. Then flag bits are OR-ed into byte 3 for FlashFC sizes. Last, the erase
 * code from tErase goes into byte 4. Only Eprom and FlashFC chips get a command; any other Type,
 * size or erase code is logged and refused before anything is sent to the programmer.
 */
#include "brennik/core/chip_operations.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"

namespace brennik {

bool ChipOperations::ChipErase() {
  log_.append("");
  log_.append(localized("+++ Начало стирания чипа."));
  if (!IdentifyChip()) return false;
  log_.append(chipLine(localized("  Чип определен: %1. Объем: %2 байт(а).")));
  // A zero erase code means the table gives no erase procedure for this chip, so nothing is sent.
  if (CurrentChip.tErase == 0) {
    log_.append(log_text::EraseAlgorithmUnknown.str());
    return false;
  }
  log_.append(localized("  Производится стирание"));
  const std::uint32_t start = startAddress();
  SetAddressField(CommandBlock_, start);
  bool setUp = true;
  if (CurrentChip.Type == chip_type::Eprom) {
    CommandBlock_[0] = command::EraseByte;
    CommandBlock_[5] = 250;
    CommandBlock_[6] = 4;
    CommandBlock_[7] = 10;
  } else if (CurrentChip.Type == chip_type::FlashFC) {
    CommandBlock_[0] = command::EraseFlash;
    CommandBlock_[5] = 25;
    CommandBlock_[6] = 2;
    CommandBlock_[7] = 2;
    // For FlashFC only the 32768- and 65536-byte chips have a flag for byte 3; any other size,
    // e.g. 8192, is refused.
    if (CurrentChip.Size == 32768) {
      CommandBlock_[3] |= 0x48;
    } else if (CurrentChip.Size == 65536) {
      CommandBlock_[3] |= 0x28;
    } else {
      log_.append(localized("  Размер чипа не понятен!"));
      setUp = false;
    }
  } else {
    setUp = false;
  }
  if (!setUp) {
    log_.append(log_text::EraseWaitUnknown.str());
    return false;
  }
  // Codes 132 and 133 are 4 and 5 with bit 80h set: 132 & 7Fh = 4 goes to byte 4, and the high bit
  // becomes 10h in byte 3, the same mapping writeSetup uses for tWrite.
  switch (CurrentChip.tErase) {
    case 4:
    case 5:
      CommandBlock_[4] = CurrentChip.tErase;
      break;
    case 132:
    case 133:
      CommandBlock_[4] = static_cast<std::uint8_t>(CurrentChip.tErase & 0x7F);
      CommandBlock_[3] |= 0x10;
      break;
    default:
      log_.append(log_text::EraseAlgorithmUnfit.str());
      return false;
  }
  log_.append(localized("  Чип может потребовать выдержку до 10 секунд."));
  if (transport_.ExchangeCommand(CommandBlock_, AnswerBlock_) != 0) {
    interaction_.error(log_text::EraseCommandRefused.str());
    return false;
  }
  // Set only once the command was accepted, so factor 2 applies to the wait for the erase's status
  // answer.
  transport_.setWaitFactor(2);
  receiveStatus();
  if (AnswerBlock_[0] != 0) {
    interaction_.error(log_text::EraseReportedFailed);
    return false;
  }
  log_.append(localized("  Процедура стирания окончена. Проверяется чистота стирания."));
  burstRead(false);
  if (transport_.ExchangeCommand(CommandBlock_, AnswerBlock_) != 0) {
    interaction_.error(log_text::ReadCommandRefused.str());
    return false;
  }
  std::uint32_t notErased = 0;
  const auto blocks = static_cast<std::uint32_t>(CurrentChip.Size / DataBlockSize);
  // The count covers every byte of the chip, not just the first one that is not FFh, and is what
  // gets logged as the number not erased.
  for (std::uint32_t k = 0; k < blocks; ++k) {
    receiveBlock(localized("Проверка чистоты"), k, blocks);
    for (std::uint8_t byte : DataBlock_) {
      if (byte != 0xFF) ++notErased;
    }
  }
  receiveStatus();
  if (AnswerBlock_[0] != 0) {
    // The check read itself failed, so its count proves nothing.
    log_.append(log_text::ReadReportedFailed.str());
    return false;
  }
  if (notErased == 0) {
    log_.append(localized("  Чип стерт успешно"));
    return true;
  }
  log_.append(fill(log_text::NotErased.str(), {std::to_string(notErased)}));
  return false;
}

}  // namespace brennik
