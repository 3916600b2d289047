#include "brennik/platform/usb/usb_programmer.h"

#include <gtest/gtest.h>

#include "brennik/tests/usb/emulated_usb_device.h"
#include "emulators/programmer/manual_clock.h"

namespace {

using brennik::Millis;
using brennik::Pipe;
using brennik::TransferState;
using Phase = brennik::TransferState::Phase;

class UsbProgrammer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(umockdev_in_mock_environment()) << "run under umockdev-wrapper (ctest sets LD_PRELOAD)";
  }
  usbtest::Testbed testbed;
  programmer_emu::ManualClock clock;
  programmer_emu::ProgrammerModel model{clock};
  std::vector<Millis> pauses;
  brennik::UsbOpenOptions options{[this](Millis d) { pauses.push_back(d); }};
};

TEST_F(UsbProgrammer, SmokeOpens) {
  usbtest::EmulatedUsbDevice device(testbed, {}, model);
  auto pipes = brennik::openProgrammer(options);
  ASSERT_NE(pipes, nullptr);
  std::array<std::uint8_t, 16> command{0x80};
  auto t = pipes->start(Pipe::Command, command);
  auto s = t->wait(Millis{1000});
  EXPECT_EQ(s.phase, Phase::Completed);
  EXPECT_EQ(s.transferred, 16u);
  std::array<std::uint8_t, 16> answer{};
  auto r = pipes->start(Pipe::Answer, answer);
  s = r->wait(Millis{1000});
  EXPECT_EQ(s.phase, Phase::Completed);
  EXPECT_EQ(s.transferred, 16u);
}

}  // namespace
