/*
 * Reads and writes the one-line text form of a FaultPlan. parse splits the line at blanks, tabs
 * and commas. It takes a "seed=" item as the seed, with a later one overriding an earlier one, and
 * looks up every other item's name in the Names table. It then reads the one or two numbers after
 * "@" or ":" in the form that kind needs. toString writes each fault back in the form parse reads,
 * starting with the seed.
 */
#include "emulators/isp_loader/fault_plan.h"

#include <cstdio>
#include <stdexcept>

namespace isp_loader {
namespace {

// Works like the command-line reader but is bounded at 32 bits. The value is held in 64 bits and
// checked after every digit, so it cannot wrap before the check. Empty text is refused, and so is
// any sign, prefix or blank. Every message quotes the whole item, not just the number.
std::uint32_t number(std::string_view text, int base, std::string_view item) {
  if (text.empty()) throw std::invalid_argument("fault item without a number: " + std::string(item));
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) throw std::invalid_argument("bad number in fault item: " + std::string(item));
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) throw std::invalid_argument("number too large in fault item: " + std::string(item));
  }
  return static_cast<std::uint32_t>(value);
}

struct Name {
  FaultKind kind;
  std::string_view text;
};
// Each of the fifteen kinds has exactly one name here, and both parse and toString use this table.
constexpr Name Names[] = {{FaultKind::NoSyncEcho, "no-echo"},      {FaultKind::BadSyncEcho, "bad-echo"},      {FaultKind::Garble, "garble"},
                          {FaultKind::Drop, "drop"},               {FaultKind::ChecksumError, "checksum"},
                          {FaultKind::Silence, "silence"},         {FaultKind::SlowCharacters, "slow"},
                          {FaultKind::LockedChip, "locked"},       {FaultKind::RefuseLock, "refuse-lock"},
                          {FaultKind::ClosePort, "close"},         {FaultKind::GarbleEcho, "garble-echo"},
                          {FaultKind::NulBytes, "nul"},            {FaultKind::FlipBit, "flip"},
                          {FaultKind::StuckByte, "stuck"},         {FaultKind::CutAnswer, "cut"}};

std::string_view nameOf(FaultKind kind) {
  for (const Name& name : Names)
    if (name.kind == kind) return name.text;
  // Reached only for a kind that has no entry in Names.
  return "?";
}

}  // namespace

FaultPlan FaultPlan::parse(std::string_view line) {
  FaultPlan plan;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == ',')) ++pos;
    if (pos == line.size()) break;
    std::size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != ',') ++end;
    const std::string_view item = line.substr(pos, end - pos);
    pos = end;
    // Tested before the name lookup, so "seed" needs no entry in Names; "seed=" with nothing after
    // it is refused by number.
    if (item.substr(0, 5) == "seed=") {
      plan.seed = number(item.substr(5), 10, item);
      continue;
    }
    // The first "@" or ":" ends the name: "silence@3:500" has the name "silence" and the rest
    // "3:500"; an item with neither mark is all name.
    const std::size_t mark = item.find_first_of("@:");
    const std::string_view name = item.substr(0, mark);
    const Name* found = nullptr;
    for (const Name& candidate : Names)
      if (candidate.text == name) found = &candidate;
    if (found == nullptr) throw std::invalid_argument("unknown fault: " + std::string(item));
    Fault fault{found->kind, 0, 0};
    // With no mark the rest is empty, and number refuses it for every kind that needs a value.
    const std::string_view rest = mark == std::string_view::npos ? std::string_view{} : item.substr(mark + 1);
    switch (fault.kind) {
      case FaultKind::RefuseLock:
        // Only a non-empty rest is refused, so "refuse-lock:" and "refuse-lock@" with nothing
        // after the mark are accepted.
        if (!rest.empty()) throw std::invalid_argument("refuse-lock takes nothing: " + std::string(item));
        break;
      case FaultKind::NoSyncEcho:
      case FaultKind::LockedChip:
        // Both need ":", so "no-echo@3" is refused; locked reads hex and keeps only the low byte,
        // so "locked:1FE" gives FE.
        if (mark == std::string_view::npos || item[mark] != ':')
          throw std::invalid_argument("expected name:value: " + std::string(item));
        if (fault.kind == FaultKind::LockedChip) fault.value = number(rest, 16, item) & 0xFFu;
        else fault.when = number(rest, 10, item);
        break;
      case FaultKind::StuckByte: {
        const std::size_t colon = rest.find(':');
        // "stuck:1234:EF" gives the address 0x1234 and the byte 0xEF; a rest with no second ":" is
        // refused.
        if (mark == std::string_view::npos || item[mark] != ':' || colon == std::string_view::npos)
          throw std::invalid_argument("expected stuck:address:byte: " + std::string(item));
        fault.when = number(rest.substr(0, colon), 16, item);
        // The address is limited to 16 bits, because the engine indexes the flash with it.
        if (fault.when > 0xFFFFu) throw std::invalid_argument("address beyond the flash: " + std::string(item));
        fault.value = number(rest.substr(colon + 1), 16, item) & 0xFFu;
        break;
      }
      case FaultKind::Silence:
      case FaultKind::SlowCharacters:
      case FaultKind::CutAnswer: {
        const std::size_t colon = rest.find(':');
        // These need "@" and then a second ":", so "silence@3" alone is refused; both numbers are
        // decimal.
        if (mark == std::string_view::npos || item[mark] != '@' || colon == std::string_view::npos)
          throw std::invalid_argument("expected name@record:number: " + std::string(item));
        fault.when = number(rest.substr(0, colon), 10, item);
        fault.value = number(rest.substr(colon + 1), 10, item);
        break;
      }
      default:
        // Every other kind takes "@" and one decimal record number; an extra ":part" makes number
        // fail on the colon.
        if (mark == std::string_view::npos || item[mark] != '@')
          throw std::invalid_argument("expected name@record: " + std::string(item));
        fault.when = number(rest, 10, item);
    }
    // Duplicate items are kept, in the order they were written.
    plan.faults.push_back(fault);
  }
  return plan;
}

std::string FaultPlan::toString() const {
  // The seed is written first every time, even at its default, so a printed plan also fixes the
  // garbling.
  std::string line = "seed=" + std::to_string(seed);
  for (const Fault& fault : faults) {
    line += ' ';
    line += nameOf(fault.kind);
    switch (fault.kind) {
      case FaultKind::RefuseLock: break;
      case FaultKind::NoSyncEcho:
        line += ':';
        line += std::to_string(fault.when);
        break;
      case FaultKind::LockedChip: {
        char buffer[8];
        // Two uppercase hex digits, which parse reads back in base 16.
        std::snprintf(buffer, sizeof buffer, ":%.2X", fault.value & 0xFFu);
        line += buffer;
        break;
      }
      case FaultKind::StuckByte: {
        char buffer[16];
        // The masks keep the widths fixed, so ":AAAA:XX" and its NUL fit the buffer.
        std::snprintf(buffer, sizeof buffer, ":%.4X:%.2X", fault.when & 0xFFFFu, fault.value & 0xFFu);
        line += buffer;
        break;
      }
      case FaultKind::Silence:
      case FaultKind::SlowCharacters:
      case FaultKind::CutAnswer:
        line += '@';
        line += std::to_string(fault.when);
        line += ':';
        line += std::to_string(fault.value);
        break;
      default:
        line += '@';
        line += std::to_string(fault.when);
    }
  }
  return line;
}

}  // namespace isp_loader
