/*
 * Identifies the chip in the socket and holds small helpers the transfers share. IdentifyChip
 * sends the identify command, then tries four placements of the answer's code bytes against the
 * chip table. On a match it records the chip for the report; otherwise it logs the raw answer and
 * may let the user pick a record by hand. A code given in advance replaces the table lookup.
 * burstRead, receiveBlock and receiveStatus fill the shared command, data and answer blocks that
 * the transfers exchange through the transport.
 */
#include <algorithm>
#include <array>
#include <utility>

#include "brennik/core/chip_lookup.h"
#include "brennik/core/chip_operations.h"
#include "brennik/core/chip_records.h"
#include "brennik/core/fatal_error.h"
#include "brennik/core/localized.h"
#include "brennik/core/log_texts.h"

namespace brennik {
namespace {

constexpr Text CodesRead = Text("  Считаны коды: \"%1\"");
constexpr Text ChosenByHand = Text("  Чип выбран вручную: %1. Объем: %2 байт(а).");

// Writes every answer byte as two uppercase hex digits, separated by spaces; bytes 1Fh and 8Bh
// give "1F 8B".
std::string hexBytes(const AnswerBlock& answer) {
  constexpr char Digits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (i > 0) text += ' ';
    text += Digits[answer[i] >> 4];
    text += Digits[answer[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string ChipOperations::chipLine(std::string_view pattern) const {
  return fill(pattern, {CurrentChip.Name, std::to_string(CurrentChip.Size)});
}

std::uint32_t ChipOperations::startAddress() {
  const auto start = CalcAddres(CurrentChip.Size);
  // FatalError never returns, so the dereference below only ever sees a placeable size.
  if (!start) FatalError(interaction_, fill(log_text::BadAddressCall.str(), {std::to_string(CurrentChip.Size)}));
  return *start;
}

bool ChipOperations::IdentifyChip() {
  // Cleared first, so a code left over from an earlier failed identification is not offered again.
  unknownChipCode_.reset();
  CommandBlock_[0] = command::Identify;
  // A non-zero exchange result ends identification with false before any lookup or logging.
  if (transport_.ExchangeCommand(CommandBlock_, AnswerBlock_) != 0) return false;
  // A code fixed in advance skips the candidates below, but the raw answer is still logged.
  if (chipByHand_) {
    log_.append(fill(CodesRead.str(), {hexBytes(AnswerBlock_)}));
    return useRecordByHand(*chipByHand_);
  }
  const auto& a = AnswerBlock_;
  // When bytes 1 and 2 are both 7Fh, the third candidate takes byte 3 in place of byte 1 as its
  // first code.
  const bool continuation = a[1] == 0x7F && a[2] == 0x7F;
  // The candidates are tried in this order and the first that the table knows wins. A match in
  // bytes 5 and 6 is taken even when bytes 1 and 2 would match too. When none matches, CurrentChip
  // keeps the last pair tried.
  const std::array<std::pair<std::uint8_t, std::uint8_t>, 4> candidates{{
      {a[5], a[6]},
      {a[1], a[2]},
      {continuation ? a[3] : a[1], a[4]},
      {a[9], a[10]},
  }};
  for (const auto& [first, second] : candidates) {
    CurrentChip.firstId = first;
    CurrentChip.secondId = second;
    if (LookupChip(table_, interaction_, CurrentChip)) {
      reportChip();
      return true;
    }
  }
  // Every code 0000 or FFFF: the lines float low or high, as with an empty
  // socket or a pin without contact. Nothing worth adding to the table.
  const bool noChipAnswered = std::all_of(candidates.begin(), candidates.end(), [](const auto& pair) {
    return (pair.first == 0x00 && pair.second == 0x00) || (pair.first == 0xFF && pair.second == 0xFF);
  });
  // Only the first candidate, bytes 5 and 6, is kept as the unknown code, and only when the answer
  // is not all 0000 or FFFF.
  if (!noChipAnswered) unknownChipCode_ = ChipCode(candidates[0].first, candidates[0].second);
  log_.append(log_text::NotIdentified.str());
  log_.append(fill(CodesRead.str(), {hexBytes(AnswerBlock_)}));
  if (noChipAnswered) log_.append(log_text::NoChipAnswered.str());
  return offerRecordByHand();
}

bool ChipOperations::useRecordByHand(const std::string& code) {
  const auto id = ParseChipCode(code);
  if (id) {
    CurrentChip.firstId = id->first;
    CurrentChip.secondId = id->second;
  }
  // An unparsable code skips the lookup and leaves CurrentChip's ids as they were; both failures
  // log the same line.
  if (!id || !LookupChip(table_, interaction_, CurrentChip)) {
    log_.append(fill(log_text::NoRecordForCode.str(), {code}));
    return false;
  }
  log_.append(chipLine(ChosenByHand.str()));
  reportChip();
  return true;
}

bool ChipOperations::offerRecordByHand() {
  // A front end with no chip chooser ends here with false, and unknownChipCode_ stays set.
  if (!interaction_.offersChipChoice()) return false;
  std::vector<ChipChoice> records;
  try {
    records = ListChipRecords(table_);
  } catch (const ChipTableError&) {
    return false;  // the lookup has just read it: nothing better to offer
  }
  if (records.empty()) return false;
  const auto chosen = interaction_.chooseChip(records);
  // A cancelled dialog, or a chosen code without a record, gives false and keeps unknownChipCode_
  // for offering later.
  if (!chosen || !useRecordByHand(*chosen)) return false;
  unknownChipCode_.reset();  // the user has a record for it: nothing to offer adding
  return true;
}

void ChipOperations::reportChip() {
  report_.chip = ReportedChip{ChipCode(CurrentChip.firstId, CurrentChip.secondId), CurrentChip.Name, CurrentChip.Size};
}

// Only prepares the command block and sends nothing. Bytes 4 to 15 keep earlier commands' values
// unless clearParameters zeroes them.
void ChipOperations::burstRead(bool clearParameters) {
  const std::uint32_t start = startAddress();
  CommandBlock_[0] = command::BurstRead;
  SetAddressField(CommandBlock_, start);
  if (clearParameters) std::fill(CommandBlock_.begin() + 4, CommandBlock_.end(), std::uint8_t{0});
}

void ChipOperations::receiveBlock(const char* step, std::uint32_t index, std::uint32_t blocks) {
  transport_.ReadPipe(Pipe::DataIn, DataBlock_, DataReceiveFailure.str());
  // The index counts from 0, so block index 2 of 8 reports 12288 of 32768 bytes. Both products are
  // taken in 64 bits.
  log_.progress(step, std::uint64_t{index + 1} * DataBlockSize, std::uint64_t{blocks} * DataBlockSize);
}

void ChipOperations::receiveStatus() { transport_.ReadPipe(Pipe::Answer, AnswerBlock_, AnswerReceiveFailure.str()); }

}  // namespace brennik
