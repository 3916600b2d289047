/*
 * Emulates the boot loader one host byte at a time on a virtual microsecond timeline. receive
 * gives each byte its arrival time, and handleByte echoes it and gathers ":" records.
 * completeRecord then checks a finished record's checksum, applies any fault planned for its
 * number and queues the answer. emit stamps each outgoing character with a due time no earlier
 * than the one before it, and takeOutput and nextOutputDue hand the characters out in that order.
 * Flash, EEPROM, the security and boot bytes and the seeded random generator are shared by all
 * records, so each answer depends on every record before it.
 */
#include "emulators/isp_loader/loader_engine.h"

#include <algorithm>
#include <cstdio>

namespace isp_loader {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string hex2(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%.2X", value & 0xFFu);
  return buffer;
}

std::string describeByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  std::string text = "byte " + hex2(byte) + "h";
  // Printable characters other than the blank are shown as well, as in "byte 41h ('A')"; CR, LF
  // and NUL get only their hex.
  if (byte > 32 && byte < 127) text += std::string(" ('") + c + "')";
  return text;
}

std::string hex4(unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%.4X", value & 0xFFFFu);
  return buffer;
}

// Every short answer ends in CR LF; completeRecord sends "." for accepted, "P" for protected and
// "X" for a checksum error.
constexpr std::string_view Accepted = ".\r\n";
constexpr std::string_view Protected = "P\r\n";
constexpr std::string_view ChecksumWrong = "X\r\n";

}  // namespace

LoaderEngine::LoaderEngine(LoaderConfig config, FaultPlan faults)
    : config_(config),
      faults_(std::move(faults)),
      random_(faults_.seed),
      securityByte_(config.securityByte),
      bootStatusByte_(config.bootStatusByte),
      bootVector_(config.bootVector) {
  // Blank flash and EEPROM read FF.
  flash_.fill(0xFF);
  eeprom_.fill(0xFF);
  // A locked fault overrides the configured security byte; when there are several, the last one
  // wins.
  for (const Fault& fault : faults_.faults)
    if (fault.kind == FaultKind::LockedChip) securityByte_ = static_cast<std::uint8_t>(fault.value);
  // Applied after the blank fill, so stuck bytes hold from the start.
  holdStuckBytes();
}

void LoaderEngine::holdStuckBytes() {
  for (const Fault& fault : faults_.faults)
    if (fault.kind == FaultKind::StuckByte) flash_[fault.when & 0xFFFFu] &= static_cast<std::uint8_t>(fault.value);
}

const Fault* LoaderEngine::faultAt(FaultKind kind, unsigned record) const {
  // Only the first match counts, so two faults of one kind on one record act as one.
  for (const Fault& fault : faults_.faults)
    if (fault.kind == kind && fault.when == record) return &fault;
  return nullptr;
}

void LoaderEngine::emit(std::string_view text, Micros at) {
  for (const char c : text) {
    // Each character falls due one character time after the later of its emit time and the
    // previous character. Paced at 9600, charTime is 1041 us, so three characters emitted at 0
    // fall due at 1041, 2082 and 3123 us. A slow fault adds its extra time to each.
    Micros due = std::max(at, lastDue_) + charTime() + slowExtra_;
    // Counts the record's echoes and its answer together. Only the character at index splitAt is
    // pushed SplitGap later, and everything after it queues behind it, so the output comes in two
    // chunks. While the counter is NoRecordYet it neither counts nor splits.
    if (config_.splitAt > 0 && sentInRecord_ != NoRecordYet && sentInRecord_++ == config_.splitAt) due += SplitGap;
    output_.push_back(Due{c, due});
    lastDue_ = due;
  }
}

Micros LoaderEngine::charTime() const {
  // 10,000,000 / rate microseconds per ten-bit character, truncated; 0 when unpaced.
  return config_.paced && config_.baudRate > 0 ? Micros(10'000'000LL / config_.baudRate) : Micros(0);
}

void LoaderEngine::receive(std::string_view bytes, Micros now) {
  // Paced, a byte is whole only one character time after it started on the
  // wire, and it cannot start before the one ahead of it has ended. Unpaced,
  // it still takes a microsecond: an answer is never there at the very
  // moment its cause was sent.
  const Micros travel = std::max(charTime(), Micros(1));
  for (const char c : bytes) {
    // Bytes queue behind one another: two bytes written at 0, paced at 9600, arrive at 1041 and
    // 2082 us, and lastArrival_ carries this across calls.
    const Micros arrival = std::max(now, lastArrival_) + travel;
    lastArrival_ = arrival;
    handleByte(c, arrival);
  }
}

void LoaderEngine::handleByte(char c, Micros now) {
  // A closed engine, or one inside a silence window, ignores the byte entirely, echo included.
  if (closed_ || now < silentUntil_) return;
  if (c == '\0') return;  // line padding
  const bool hex = hexValue(c) >= 0;
  if (inRecord_ && !hex) {
    inRecord_ = false;  // not a record after all
    // A "U" ends a record quietly as a new sync, while any other non-hex byte, ":" included, is
    // noted; the byte is still handled below, so a ":" starts the next record.
    if (c != 'U') violation("record " + record_ + " broken off by " + describeByte(c));
  } else if (!inRecord_ && c != ':' && c != 'U' && c != '\r' && c != '\n') {
    // Violations are only noted, and the byte is still echoed.
    violation(describeByte(c) + " outside a record");
  }
  if (c == ':') {
    inRecord_ = true;
    record_.assign(1, ':');
    sentInRecord_ = 0;
    garbleEchoAt_ = std::string::npos;
    // records_ holds only completed records, so a record that was broken off and sent again keeps
    // the same number.
    const auto number = static_cast<unsigned>(records_.size() + 1);
    // echoGarbled_ records the numbers already garbled, so each garble-echo fault garbles its
    // record only once.
    if (faultAt(FaultKind::GarbleEcho, number) != nullptr &&
        std::find(echoGarbled_.begin(), echoGarbled_.end(), number) == echoGarbled_.end()) {
      // Every record has at least eleven characters.
      garbleEchoAt_ = std::uniform_int_distribution<std::size_t>(0, 10)(random_);
    }
    echoRecordCharacter(c, now);
    return;
  }
  if (inRecord_) {
    record_ += c;
    echoRecordCharacter(c, now);
    if (record_.size() >= 3) {
      // A record is ":" + LL + AAAA + TT + data + CC, 11 + 2 * LL characters, so LL = 10 completes
      // at 43. Only hex digits are appended here, so the length digits always decode.
      const std::size_t length = static_cast<std::size_t>(hexValue(record_[1]) * 16 + hexValue(record_[2]));
      if (record_.size() == 11 + 2 * length) {
        inRecord_ = false;
        completeRecord(now);
      }
    }
    return;
  }
  if (c == 'U') {
    ++syncCharacters_;
    for (const Fault& fault : faults_.faults)
      if (fault.kind == FaultKind::NoSyncEcho && syncCharacters_ <= fault.when) return;
    if (faultAt(FaultKind::BadSyncEcho, syncCharacters_) != nullptr) {
      emit("#", now);
      return;
    }
  }
  // Everything else outside a record, CR, LF, echoed "U" and stray bytes alike, is sent back as it
  // came.
  emit(std::string_view(&c, 1), now);
}

void LoaderEngine::violation(std::string what) { violations_.push_back(std::move(what)); }

void LoaderEngine::echoRecordCharacter(char c, Micros now) {
  // record_.size() - 1 is the index of the character just appended.
  if (record_.size() - 1 != garbleEchoAt_) {
    emit(std::string_view(&c, 1), now);
    return;
  }
  // A letter that is neither a hex digit nor an answer character.
  static constexpr std::string_view Letters = "ghijklmnoqrstvwyz";
  const char garbled = Letters[std::uniform_int_distribution<std::size_t>(0, Letters.size() - 1)(random_)];
  emit(std::string_view(&garbled, 1), now);
  // Marks this record number so that a resend is echoed cleanly.
  echoGarbled_.push_back(static_cast<unsigned>(records_.size() + 1));
  garbleEchoAt_ = std::string::npos;
}

void LoaderEngine::completeRecord(Micros now) {
  records_.push_back(record_);
  const auto number = static_cast<unsigned>(records_.size());
  // The extra time applies from this record on and stays until another slow fault replaces it.
  if (const Fault* slow = faultAt(FaultKind::SlowCharacters, number)) slowExtra_ = Micros(slow->value * 1000LL);
  if (faultAt(FaultKind::ClosePort, number) != nullptr) {
    closed_ = true;
    // Drops pending output as well, including echoes of this record that are not yet due.
    output_.clear();
    return;
  }
  if (const Fault* silence = faultAt(FaultKind::Silence, number)) {
    // The record gets no answer, and every byte that arrives before now plus MS is ignored.
    silentUntil_ = now + Micros(silence->value * 1000LL);
    return;
  }
  std::vector<std::uint8_t> bytes;
  // Decodes every digit pair after the ":", checksum included; a well-formed record's bytes sum to
  // 0 modulo 256.
  for (std::size_t i = 1; i + 1 < record_.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(hexValue(record_[i]) * 16 + hexValue(record_[i + 1])));
  unsigned sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  Micros dueAt = now;
  std::string answer;
  // With no faults planned, a bad checksum must come from the host, so it is noted; any fault plan
  // turns this check off.
  if ((sum & 0xFFu) != 0 && faults_.faults.empty()) violation("record " + record_ + " with a wrong checksum on a clean line");
  // A checksum error skips answerFor, so the record is not carried out.
  if ((sum & 0xFFu) != 0 || faultAt(FaultKind::ChecksumError, number) != nullptr) answer = ChecksumWrong;
  else answer = answerFor(bytes, now, dueAt);
  // Tested after answerFor, so a dropped record has already changed flash, EEPROM or the lock.
  if (faultAt(FaultKind::Drop, number) != nullptr) return;
  if (faultAt(FaultKind::Garble, number) != nullptr) answer = garble(answer);
  if (faultAt(FaultKind::FlipBit, number) != nullptr) answer = withBitFlipped(answer);
  // Cut comes before the NULs are added, so N counts only real answer characters.
  if (const Fault* cut = faultAt(FaultKind::CutAnswer, number)) answer.resize(std::min<std::size_t>(answer.size(), cut->value));
  if (faultAt(FaultKind::NulBytes, number) != nullptr) answer = withNulBytes(answer);
  emit(answer, dueAt);
}

std::string LoaderEngine::answerFor(const std::vector<std::uint8_t>& bytes, Micros now, Micros& dueAt) {
  const std::size_t length = bytes[0];
  const unsigned address = static_cast<unsigned>(bytes[1]) << 8 | bytes[2];
  const std::uint8_t type = bytes[3];
  // Indices past the record's data read as 0, so a short record acts as if zero-padded.
  const auto data = [&](std::size_t i) -> std::uint8_t { return i < length ? bytes[4 + i] : 0; };
  switch (type) {
    case 0x00:
      if (writeLocked()) return std::string(Protected);
      // The loader fills one 128-byte page latch per record and programs
      // that page: bytes past the page's end wrap to its start.
      for (std::size_t i = 0; i < length; ++i) {
        // Address 0x107F with two bytes writes 0x107F and then 0x1000, the start of the same page.
        const unsigned inPage = (address + static_cast<unsigned>(i)) & (FlashPage - 1);
        // Flash is programmed by AND, which can only clear bits, so writing again without an erase
        // leaves the AND of the old and new data.
        flash_[(address & ~(FlashPage - 1)) | inPage] &= data(i);
      }
      return std::string(Accepted);
    case 0x20:
      if (writeLocked()) return std::string(Protected);
      // EEPROM is written outright, with the address wrapping modulo EepromSize.
      for (std::size_t i = 0; i < length; ++i) eeprom_[(address + i) % EepromSize] = data(i);
      return std::string(Accepted);
    case 0x01:
    // Accepted and change nothing.
    case 0x02: return std::string(Accepted);
    case 0x03:
      if (data(0) == 0x05) {
        for (const Fault& fault : faults_.faults)
          if (fault.kind == FaultKind::RefuseLock) return std::string(Protected);
        // data(1) 00 clears bit 0 and anything else clears bit 4, so the lock levels accumulate:
        // FE and EF together give EE.
        securityByte_ = static_cast<std::uint8_t>(securityByte_ & (data(1) == 0x00 ? 0xFEu : 0xEFu));
        return std::string(Accepted);
      }
      if (data(0) == 0x06) {
        // Refused when write-locked, unlike the lock command above.
        if (writeLocked()) return std::string(Protected);
        if (data(1) == 0x00) bootStatusByte_ = data(2);
        else bootVector_ = data(2);
        return std::string(Accepted);
      }
      if (data(0) == 0x07) {
        // A full erase blanks the flash, puts the stuck bytes back and unlocks the chip, but
        // leaves EEPROM and the boot bytes; its answer falls due eraseTime later.
        flash_.fill(0xFF);
        holdStuckBytes();
        securityByte_ = 0xFF;
        ++erases_;
        dueAt = now + config_.eraseTime;
      }
      // Any other 03 subcommand is accepted without effect.
      return std::string(Accepted);
    case 0x04:
      if (readLocked()) return std::string(Protected);
      // Start and end are big-endian, and selector 03 chooses the EEPROM over the flash.
      return display(static_cast<std::uint16_t>(data(0) << 8 | data(1)), static_cast<std::uint16_t>(data(2) << 8 | data(3)),
                     data(4));
    case 0x05: {
      std::uint8_t value = 0xFF;
      if (data(0) == 0x07 && data(1) == 0x00) value = securityByte_;
      else if (data(0) == 0x07 && data(1) == 0x01) value = bootStatusByte_;
      else if (data(0) == 0x07 && data(1) == 0x02) value = bootVector_;
      else if (data(0) == 0x00 && data(1) == 0x00) value = 0x58;
      else if (data(0) == 0x00 && data(1) == 0x01) value = 0xD7;
      else if (data(0) == 0x00 && data(1) == 0x02) value = 0xF7;
      // Addresses that are not listed read FF; the value comes as two hex digits before the
      // accepted mark.
      return hex2(value) + std::string(Accepted);
    }
    // An unknown record type is answered as a checksum error.
    default: return std::string(ChecksumWrong);
  }
}

std::string LoaderEngine::display(std::uint16_t start, std::uint16_t end, std::uint8_t selector) const {
  const bool eeprom = selector == 0x03;
  // Lines run from start through end in steps of 16 and wrap at 64 KiB. Start 0000 with end 001F
  // gives 2 lines, and start FFF0 with end 000F wraps to give 2 as well.
  const unsigned lines = ((static_cast<unsigned>(end) - start) & 0xFFFFu) / 16 + 1;
  std::string text;
  // Each line is 4 + 1 + 32 + 2 = 39 characters.
  text.reserve(lines * 39);
  unsigned address = start;
  for (unsigned line = 0; line < lines; ++line) {
    text += hex4(address) + "=";
    for (unsigned i = 0; i < 16; ++i) {
      const unsigned at = (address + i) & 0xFFFFu;
      // EEPROM addresses at or past EepromSize read FF.
      const std::uint8_t byte = eeprom ? (at < EepromSize ? eeprom_[at] : 0xFF) : flash_[at];
      text += hex2(byte);
    }
    text += "\r\n";
    address = (address + 16) & 0xFFFFu;
  }
  return text;
}

std::string LoaderEngine::garble(std::string_view answer) {
  // Lines keep their address, "=" and line end so that a reader finds them;
  // everything else becomes letters that are neither hex digits nor an answer
  // character.
  static constexpr std::string_view Letters = "ghijklmnoqrstvwxyz";
  std::uniform_int_distribution<std::size_t> pick(0, Letters.size() - 1);
  std::string result(answer);
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < result.size(); ++i) {
    const char c = result[i];
    if (c == '\r' || c == '\n') {
      lineStart = i + 1;
      continue;
    }
    // Keeps the first five characters of any line whose fifth character is "="; everything else
    // except CR and LF, including ".", "P", "X" and hex digits, becomes a letter.
    const bool displayHead = i - lineStart < 5 && result.size() > lineStart + 4 && result[lineStart + 4] == '=';
    if (!displayHead) result[i] = Letters[pick(random_)];
  }
  return result;
}

std::string LoaderEngine::withNulBytes(std::string_view answer) {
  std::bernoulli_distribution before(1.0 / 3);
  // Starts with a NUL and adds one after each character with a chance of one third, so at least
  // one is always there.
  std::string result(1, '\0');
  for (const char c : answer) {
    result += c;
    if (before(random_)) result += '\0';
  }
  return result;
}

std::string LoaderEngine::withBitFlipped(std::string_view answer) {
  // Only the data digits of display lines ("AAAA=" + 32 digits + CR LF).
  std::vector<std::size_t> digits;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    if (answer[i] == '\n') {
      lineStart = i + 1;
      continue;
    }
    // Positions 5 to 36 of a line with "=" at position 4 are its 32 data digits; a short answer
    // such as ".\r\n" has none and is returned unchanged.
    const bool data = i >= lineStart + 5 && i < lineStart + 37 && answer.size() > lineStart + 4 && answer[lineStart + 4] == '=';
    if (data && hexValue(answer[i]) >= 0) digits.push_back(i);
  }
  std::string result(answer);
  if (digits.empty()) return result;
  const std::size_t at = digits[std::uniform_int_distribution<std::size_t>(0, digits.size() - 1)(random_)];
  const int bit = std::uniform_int_distribution<int>(0, 3)(random_);
  // Flips one of the digit's four bits and writes the result as an uppercase digit: "A" with bit 0
  // becomes "B".
  result[at] = "0123456789ABCDEF"[hexValue(result[at]) ^ (1 << bit)];
  return result;
}

std::string LoaderEngine::takeOutput(Micros now) {
  std::string due;
  // Due times never decrease along output_, so stopping at the first byte not yet due returns
  // every due byte in order.
  while (!output_.empty() && output_.front().at <= now) {
    due += output_.front().byte;
    output_.pop_front();
  }
  return due;
}

std::optional<Micros> LoaderEngine::nextOutputDue() const {
  if (output_.empty()) return std::nullopt;
  // The front byte is the earliest due, because due times never decrease.
  return output_.front().at;
}

}  // namespace isp_loader
