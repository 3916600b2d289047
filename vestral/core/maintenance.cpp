#include "vestral/core/maintenance.h"

#include <cstdio>

#include "vestral/core/answer_text.h"
#include "vestral/core/hex_image.h"

namespace vestral {
namespace {

constexpr std::size_t SecurityRecord = 0;
constexpr std::size_t LockLevel2Record = 9;
constexpr std::size_t LockLevel3Record = 10;
constexpr std::size_t BootStatusRecord = 11;
constexpr std::size_t EraseRecord = 13;

// The digit at `at` of the answer, or -1 past its end or for a non-digit.
int hexValueAt(const std::string& answer, std::size_t at) {
  if (at >= answer.size()) return -1;
  const auto value = hexDigitValue(answer[at]);
  return value ? *value : -1;
}

// The answer as printable text, control bytes spelled out.
std::string printable(const std::string& answer) {
  std::string text;
  for (const char c : answer) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') text += "\\r";
    else if (c == '\n') text += "\\n";
    else if (byte < 0x20 || byte >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%.2X", byte);
      text += buffer;
    } else {
      text += c;
    }
  }
  return text;
}

// A command record's answer: "." carried out, "P" refused (protected). An
// answer with neither, or none, leaves the outcome unknown: that is no
// success. A stop that cut the wait short is the user's, not the chip's.
void judgeAnswer(Run& run, const std::string& answer) {
  if (holds(answer, 'P')) run.noteFailure(exit_code::Locked);
  else if (!holds(answer, '.') && !run.AbortRequested()) run.noteFailure(exit_code::NotConfirmed);
}

}  // namespace

void EraseChip(Run& run) {
  run.writeLine("\r\nErasing chip, please wait.");
  run.link().exchange(FixedRecords[EraseRecord], RxFlag, link_timeout::Erase);
  run.writeLine("Full chip erase done.");
  judgeAnswer(run, run.link().LastAnswer);
}

void SetLockLevel(Run& run) {
  const std::int32_t level = run.settings().LockLevel;
  if (level != 2 && level != 3) {
    run.writeLine("Lock level value out of range.");
    run.noteFailure(exit_code::BadOption);
    return;
  }
  IspLink& link = run.link();
  link.exchange(FixedRecords[level == 2 ? LockLevel2Record : LockLevel3Record], RxFlag, link_timeout::Command);
  if (holds(link.LastAnswer, '.')) run.writeLine("Chip successfully locked - level " + std::to_string(level) + ".");
  if (holds(link.LastAnswer, 'P')) run.writeLine("Chip already locked.");
  judgeAnswer(run, link.LastAnswer);
}

char ReadSecurityState(Run& run) {
  IspLink& link = run.link();
  link.exchange(FixedRecords[SecurityRecord], RxFlag, link_timeout::Command);
  const std::string& answer = link.LastAnswer;
  // The echo of the request ends in its checksum "F2"; the byte follows it.
  const std::size_t at = answer.find("F2");
  const int high = at != std::string::npos ? hexValueAt(answer, at + 2) : -1;
  const int low = at != std::string::npos ? hexValueAt(answer, at + 3) : -1;
  // A stop ends the wait before the answer is in: that is the user's abort,
  // not a fault of the chip.
  if ((high < 0 || low < 0) && run.AbortRequested()) return SecurityUnknown;
  if (high < 0 || low < 0)
    throw RunError("the boot loader's answer to the security byte request holds no security byte: \"" +
                   printable(answer) + "\"");
  if (high % 2 == 0) return SecurityReadLocked;   // bit 4 clear
  if (low % 2 == 0) return SecurityWriteLocked;   // bit 0 clear
  return SecurityOpen;
}

void SetBootStatusByte(Run& run) {
  IspLink& link = run.link();
  link.exchange(FixedRecords[BootStatusRecord], RxFlag, link_timeout::Command);
  if (holds(link.LastAnswer, '.')) run.writeLine("Boot status byte 00h successfully set.\r\n");
  if (holds(link.LastAnswer, 'P')) run.writeLine("Boot status byte 00h unsuccessfully set.\r\n");
  judgeAnswer(run, link.LastAnswer);
}

}  // namespace vestral
