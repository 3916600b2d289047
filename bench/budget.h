#pragma once
// A figure held against its budget, one line each, as scripts/bench --check
// reads them:  budget NAME: VALUE UNIT <= LIMIT UNIT ok   (or OVER).
// Budgets are wide: a busy shared machine must never cross them, a cost
// that grew several times over does.
#include <cstdio>

namespace bench {

inline bool withinBudget(const char* name, double value, double limit, const char* unit) {
  const bool ok = value <= limit;
  std::printf("budget %s: %.3f %s <= %.3f %s %s\n", name, value, unit, limit, unit, ok ? "ok" : "OVER");
  std::fflush(stdout);
  return ok;
}

}  // namespace bench
