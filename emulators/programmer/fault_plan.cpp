/*
 * Reads and writes fault plans as one line of words: an optional leading "seed=N", then one
 * "name@when[:amount]" per fault. Names maps each FaultKind to its word in both directions, and
 * hasAmount decides which kinds carry an amount, so describe() and parse() agree on the format.
 */
#include "emulators/programmer/fault_plan.h"

#include <array>
#include <sstream>
#include <utility>

#include "common/whole_number.h"

namespace programmer_emu {
namespace {

constexpr std::array<std::pair<FaultKind, std::string_view>, 10> Names{{
    {FaultKind::RefuseCommand, "refuse"},
    {FaultKind::FailStatus, "status"},
    {FaultKind::Stall, "stall"},
    {FaultKind::StopShort, "short"},
    {FaultKind::Break, "break"},
    {FaultKind::FlipBits, "flip"},
    {FaultKind::StuckBytes, "stuck"},
    {FaultKind::HaltedAtStart, "halted"},
    {FaultKind::Halt, "halt"},
    {FaultKind::LeftWaiting, "waiting"},
}};

// Kinds whose `amount` means nothing print without it.
bool hasAmount(FaultKind kind) {
  // These four kinds print and parse without ":amount", and their amount stays 0.
  return kind != FaultKind::RefuseCommand && kind != FaultKind::FailStatus && kind != FaultKind::HaltedAtStart &&
         kind != FaultKind::Halt;
}

// For example, "stall@5:0" gives Stall with when 5 and amount 0. "refuse@3:1" is rejected because
// refuse takes no amount, and "stall@0" because counting starts at 1.
std::optional<Fault> parseFault(std::string_view word) {
  const auto at = word.find('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view name = word.substr(0, at);
  std::string_view rest = word.substr(at + 1);
  Fault fault;
  bool known = false;
  for (const auto& [kind, text] : Names) {
    if (text == name) {
      fault.kind = kind;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  const auto colon = rest.find(':');
  // Without a colon, substr(0, npos) takes the whole rest as the number.
  const auto when = chiptools::wholeNumber<std::uint32_t>(rest.substr(0, colon));
  if (!when || *when == 0) return std::nullopt;
  fault.when = *when;
  constexpr std::uint32_t kAllPipes = 0xF;
  constexpr std::uint32_t kMostAnswersWaiting = 16;  // each is held in memory
  // The halted set is a four-bit mask of pipes, so 15 is its largest value; the second limit
  // bounds how many answers are queued at start.
  if (fault.kind == FaultKind::HaltedAtStart && *when > kAllPipes) return std::nullopt;
  if (fault.kind == FaultKind::LeftWaiting && *when > kMostAnswersWaiting) return std::nullopt;
  if (colon != std::string_view::npos) {
    if (!hasAmount(fault.kind)) return std::nullopt;
    const auto amount = chiptools::wholeNumber<std::uint32_t>(rest.substr(colon + 1));
    if (!amount) return std::nullopt;
    fault.amount = *amount;
  }
  return fault;
}

}  // namespace

std::string FaultPlan::describe() const {
  std::ostringstream out;
  out << "seed=" << seed;
  for (const Fault& f : faults) {
    for (const auto& [kind, text] : Names) {
      // Each kind appears once in Names, so exactly one word is written per fault.
      if (kind == f.kind) out << ' ' << text;
    }
    out << '@' << f.when;
    if (hasAmount(f.kind)) out << ':' << f.amount;
  }
  return out.str();
}

std::optional<FaultPlan> FaultPlan::parse(std::string_view text) {
  FaultPlan plan;
  bool first = true;
  // Words are separated by one or more spaces, and an empty or all-space text gives the default
  // plan: seed 1 with no faults.
  while (!text.empty()) {
    const auto start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    text.remove_prefix(start);
    const auto end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
    // Only the first word may be the seed. A later "seed=" word has no '@', so parseFault fails on
    // it and the whole plan becomes nullopt.
    if (first && word.starts_with("seed=")) {
      const auto seed = chiptools::wholeNumber<std::uint32_t>(word.substr(5));
      if (!seed) return std::nullopt;
      plan.seed = *seed;
    } else {
      const auto fault = parseFault(word);
      if (!fault) return std::nullopt;
      plan.faults.push_back(*fault);
    }
    first = false;
  }
  return plan;
}

}  // namespace programmer_emu
