// The programmer emulator as a witness: each transfer the protocol does not
// define is written down, and the check every emulator test ends with fails
// on it. Each case here provokes one on purpose and takes it off the model.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "emulators/programmer/manual_clock.h"
#include "emulators/programmer/programmer_model.h"
#include "testsupport/emulator_witness.h"

namespace {

using programmer_emu::IdleDataOut;
using programmer_emu::Pipe;
using programmer_emu::PipeResult;
using programmer_emu::ProgrammerModel;
using Status = PipeResult::Status;

struct Host {
  explicit Host(ProgrammerModel& m) : model(m) {}
  Status command(std::array<std::uint8_t, 16> block) { return model.acceptOut(Pipe::Command, block).status; }
  Status answer() { return model.takeIn(Pipe::Answer, answerBlock).status; }
  Status dataOut() { return model.acceptOut(Pipe::DataOut, block).status; }
  Status dataIn() { return model.takeIn(Pipe::DataIn, block).status; }
  // An accepted write of the 64 KB chip at the top of the window: 16 blocks.
  void openWrite() {
    ASSERT_EQ(command({0xB0, 0x00, 0x00, 0x87, 0x02}), Status::Completed);
    ASSERT_EQ(answer(), Status::Completed);
  }
  ProgrammerModel& model;
  std::array<std::uint8_t, 16> answerBlock{};
  std::vector<std::uint8_t> block = std::vector<std::uint8_t>(4096, 0xFF);
};

struct ViolationCase {
  const char* name;
  std::function<void(Host&)> provoke;
  const char* violation;  // the start of the one violation written down
};

class Violation : public ::testing::TestWithParam<ViolationCase> {};

TEST_P(Violation, IsWrittenDownAndFailsTheCheck) {
  programmer_emu::ManualClock clock;
  ProgrammerModel model{clock};
  Host host(model);
  GetParam().provoke(host);
  EXPECT_NONFATAL_FAILURE(testsupport::ExpectNoViolations(model), GetParam().violation);
  // Taken off, it fails nothing more.
  const auto taken = model.takeViolations();
  ASSERT_EQ(taken.size(), 1u) << ::testing::PrintToString(taken);
  EXPECT_EQ(taken[0].rfind(GetParam().violation, 0), 0u) << taken[0];
  testsupport::ExpectNoViolations(model);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Violation,
    ::testing::Values(
        // A buffered endpoint takes the block (and the firmware loses it); a
        // refusing one never completes the transfer. Either way it was sent.
        ViolationCase{"DataOutWhileIdleTaken",
                      [](Host& h) {
                        EXPECT_EQ(h.dataOut(), Status::Completed);
                        EXPECT_EQ(h.model.idleBlocksTaken(), 1u);
                      },
                      "data outside a write"},
        ViolationCase{"DataOutWhileIdleRefused",
                      [](Host& h) {
                        h.model.setIdleDataOut(IdleDataOut::Refuses);
                        EXPECT_EQ(h.dataOut(), Status::NotReady);
                        EXPECT_EQ(h.dataOut(), Status::NotReady);  // the same transfer again: one violation
                        h.model.cancel(Pipe::DataOut);
                      },
                      "data outside a write"},
        ViolationCase{"CommandWithTheAnswerUnread",
                      [](Host& h) {
                        EXPECT_EQ(h.command({0x80}), Status::Completed);
                        EXPECT_EQ(h.command({0x80}), Status::NotReady);
                        h.model.cancel(Pipe::Command);
                        EXPECT_EQ(h.answer(), Status::Completed);
                      },
                      "a command with an answer unread"},
        ViolationCase{"CommandDuringAWritesDataPhase",
                      [](Host& h) {
                        h.openWrite();
                        EXPECT_EQ(h.command({0x80}), Status::Completed);  // programmed as data
                        for (int k = 0; k < 16; ++k) h.dataOut();
                        EXPECT_EQ(h.answer(), Status::Completed);
                      },
                      "a command block during a write's data phase"},
        ViolationCase{"DataInReadDuringAWrite",
                      [](Host& h) {
                        h.openWrite();
                        EXPECT_EQ(h.dataIn(), Status::NotReady);
                        h.model.cancel(Pipe::DataIn);
                        for (int k = 0; k < 16; ++k) h.dataOut();
                        EXPECT_EQ(h.answer(), Status::Completed);
                      },
                      "data-in read during a write's data phase"},
        ViolationCase{"AnAnswerLeftUnread", [](Host& h) { EXPECT_EQ(h.command({0x80}), Status::Completed); },
                      "1 answer(s) left unread"},
        ViolationCase{"AStreamLeftUnread",
                      [](Host& h) {
                        EXPECT_EQ(h.command({0x83, 0x00, 0x00, 0x07}), Status::Completed);
                        EXPECT_EQ(h.answer(), Status::Completed);
                        EXPECT_EQ(h.dataIn(), Status::Completed);
                      },
                      "data-in blocks left unread"},
        ViolationCase{"AWriteLeftExpectingData",
                      [](Host& h) {
                        h.openWrite();
                        EXPECT_EQ(h.dataOut(), Status::Completed);
                      },
                      "a write left expecting 15 data block(s)"}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
