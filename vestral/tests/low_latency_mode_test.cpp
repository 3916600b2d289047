// Low-latency mode against a driver that keeps serial flags (a stand-in for
// a USB adapter's driver: no such device is at hand in a test run).
#include <linux/serial.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "vestral/platform/low_latency_mode.h"

namespace vestral {
namespace {

// The driver's side: its flags, whether it keeps any, whether it takes a
// change, and every change asked of it.
struct DriverState {
  std::optional<int> flags;
  bool refuses = false;
  std::vector<int> writes;
};

class StandInDriver final : public SerialDriverFlags {
 public:
  explicit StandInDriver(DriverState& state) : state_(state) {}
  std::optional<int> read() override { return state_.flags; }
  bool write(int flags) override {
    state_.writes.push_back(flags);
    if (state_.refuses || !state_.flags) return false;
    state_.flags = flags;
    return true;
  }

 private:
  DriverState& state_;
};

TEST(LowLatencyMode, SetForTheRunAndPutBackAsFound) {
  constexpr int Other = ASYNC_SPD_HI | ASYNC_SKIP_TEST;
  struct Case {
    const char* name;
    DriverState driver;
    bool changed;
    std::optional<int> during;
    std::size_t writes;  // changes asked of the driver in all
  };
  const std::vector<Case> cases = {
      {"flag clear", {Other, false, {}}, true, Other | ASYNC_LOW_LATENCY, 2},
      {"flag already set", {Other | ASYNC_LOW_LATENCY, false, {}}, false, Other | ASYNC_LOW_LATENCY, 0},
      {"no serial flags (a pty)", {std::nullopt, false, {}}, false, std::nullopt, 0},
      {"change refused", {Other, true, {}}, false, Other, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverState driver = c.driver;
    const std::optional<int> before = driver.flags;
    {
      LowLatencyMode mode(std::make_unique<StandInDriver>(driver));
      EXPECT_EQ(mode.changed(), c.changed);
      EXPECT_EQ(driver.flags, c.during);
    }
    EXPECT_EQ(driver.flags, before);
    EXPECT_EQ(driver.writes.size(), c.writes);
  }
}

// Another flag changed while the port was open stays as it is now: only
// the bit the mode set is cleared.
TEST(LowLatencyMode, ClearsOnlyItsOwnBit) {
  DriverState driver{0, false, {}};
  {
    LowLatencyMode mode(std::make_unique<StandInDriver>(driver));
    driver.flags = *driver.flags | static_cast<int>(ASYNC_SPD_HI);
  }
  EXPECT_EQ(driver.flags, static_cast<int>(ASYNC_SPD_HI));
}

}  // namespace
}  // namespace vestral
