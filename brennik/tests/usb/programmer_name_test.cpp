// How programmers are named: bus and port chain as the kernel writes them,
// or a serial.
#include "brennik/platform/usb/programmer_name.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using brennik::usb::busPortName;
using brennik::usb::namedBy;

TEST(ProgrammerName, BusAndPortChainAsTheKernelNamesThem) {
  struct Case {
    std::uint8_t bus;
    std::vector<std::uint8_t> ports;
    const char* name;
  };
  for (const Case& c : {Case{1, {4}, "1-4"}, Case{1, {1, 4}, "1-1.4"}, Case{3, {2, 10, 7}, "3-2.10.7"},
                        Case{255, {255}, "255-255"}, Case{2, {}, "usb2"}}) {
    EXPECT_EQ(busPortName(c.bus, c.ports), c.name);
  }
}

TEST(ProgrammerName, ANameMeansTheBusPortOrTheSerial) {
  EXPECT_TRUE(namedBy("1-1.4", "1-1.4", "A100"));
  EXPECT_TRUE(namedBy("A100", "1-1.4", "A100"));
  EXPECT_FALSE(namedBy("1-1", "1-1.4", "A100"));  // whole names only
  EXPECT_FALSE(namedBy("a100", "1-1.4", "A100"));  // serials are case-sensitive
  EXPECT_FALSE(namedBy("", "1-1.4", ""));          // no serial is not the empty name
}

}  // namespace
