// Deadlines, the wait factor and the transfer-failure dialog, on the manual clock.
#include <gtest/gtest.h>

#include "brennik/core/exit_codes.h"
#include "brennik/core/program_end.h"
#include "brennik/core/transport.h"
#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

using programmer_emu::Fault;
using programmer_emu::FaultKind;
using programmer_emu::FaultPlan;

// True gives the longer deadlines that the command-sending test below hits (100 s for 16 bytes);
// both directions halve above 16 bytes, and the tests multiply these by the wait factor.
TEST(CycleDeadlineTest, DependsOnDirectionAndCount) {
  EXPECT_EQ(CycleDeadline(true, 16), Millis{100000});
  EXPECT_EQ(CycleDeadline(true, 17), Millis{50000});
  EXPECT_EQ(CycleDeadline(false, 16), Millis{10000});
  EXPECT_EQ(CycleDeadline(false, 17), Millis{5000});
  EXPECT_EQ(CycleDeadline(false, 4096), Millis{5000});
  EXPECT_EQ(CycleDeadline(true, 4096), Millis{50000});
}

class TransportTest : public SessionTest {
 protected:
  // Sends `command` and fills `answer`; in the completed cases here the returned status is 0.
  std::uint8_t exchange() { return transport.ExchangeCommand(command, answer); }
  // Transfer numbers in the list count this exchange's transfers: 1 is the command, 2 the answer.
  void faults(std::vector<Fault> list) { model.setFaults(FaultPlan{1, std::move(list)}); }

  CurrentStop stop;
  Transport transport{pipes, ui, clock, stop};
  CommandBlock command{0x80};
  AnswerBlock answer{};
};

TEST_F(TransportTest, EachCompletedTransferRaisesTheWaitFactorByOne) {
  // Starting at 1, the command and the answer each add one, leaving 3.
  EXPECT_EQ(exchange(), 0);
  EXPECT_EQ(transport.waitFactor(), 3);
  EXPECT_TRUE(ui.failures.empty());
}

TEST_F(TransportTest, AStalledAnswerAsksAtEachGrowingDeadlineAndCompletesWhenItArrives) {
  // Transfer 2 is the answer; it moves nothing for 25 s.
  faults({{FaultKind::Stall, 2, 25000}});
  // Only the first WaitAgain is used: the answer arrives during the second cycle.
  ui.failureChoices = {FailureChoice::WaitAgain, FailureChoice::WaitAgain};
  const Millis start = clock.now();
  EXPECT_EQ(exchange(), 0);
  ASSERT_EQ(ui.failures.size(), 1U);
  EXPECT_EQ(ui.failures[0].text, "Из USB не считано :16 байт!");
  EXPECT_EQ(ui.failures[0].step, "Ошибка приема ответа от программатора!");
  // The answer's first cycle runs with factor 2 (the command took factor 1): 20 s.
  EXPECT_EQ(ui.failures[0].at - start, Millis{20000});
  // The second cycle (factor 3, 30 s) sees the answer arrive at 25 s.
  EXPECT_EQ(clock.now() - start, Millis{25000});
  // The command left factor 2, the failed answer cycle raised it to 3, and the completed one to 4.
  EXPECT_EQ(transport.waitFactor(), 4);
}

TEST_F(TransportTest, AStalledCommandUsesTheLongWriteDeadline) {
  faults({{FaultKind::Stall, 1, 0}});
  ui.failureChoices = {FailureChoice::WaitAgain};
  // A stall of 0 never moves, so each cycle runs out: 1 × 100 s = 100 s, then 2 × 100 s more, at
  // 300 s.
  transport.setWaitFactor(1);
  const Millis start = clock.now();
  try {
    // After one WaitAgain the choice queue is empty, so the scripted dialog answers End and the
    // exchange throws.
    exchange();
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), exit_code::UserEnded);
  }
  ASSERT_EQ(ui.failures.size(), 2U);
  EXPECT_EQ(ui.failures[0].text, "В USB не записано :16 байт!");
  EXPECT_EQ(ui.failures[0].step, "Ошибка посылки команды программатору!");
  EXPECT_EQ(ui.failures[0].at - start, Millis{100000});
  EXPECT_EQ(ui.failures[1].at - start, Millis{300000});
}

TEST_F(TransportTest, AShortAnswerReportsItsShortfallAgainAtOnce) {
  // The answer stops at 10 of its 16 bytes, a shortfall of 6, and is reported with no time
  // passing; the third report gets End from the empty queue.
  faults({{FaultKind::StopShort, 2, 10}});
  ui.failureChoices = {FailureChoice::WaitAgain, FailureChoice::WaitAgain};
  const Millis start = clock.now();
  EXPECT_THROW(exchange(), ProgramEnd);
  ASSERT_EQ(ui.failures.size(), 3U);
  for (const auto& failure : ui.failures) {
    EXPECT_EQ(failure.text, "Из USB не считано :6 байт!");
    EXPECT_EQ(failure.at, start);
  }
}

TEST_F(TransportTest, ATransferThatFailedRunsEachCycleToItsDeadline) {
  // The answer breaks after 4 of 16 bytes (12 missing); each cycle still waits out its deadline: 2
  // × 10 s = 20 s, then 3 × 10 s more, at 50 s.
  faults({{FaultKind::Break, 2, 4}});
  ui.failureChoices = {FailureChoice::WaitAgain};
  const Millis start = clock.now();
  EXPECT_THROW(exchange(), ProgramEnd);
  ASSERT_EQ(ui.failures.size(), 2U);
  EXPECT_EQ(ui.failures[0].text, "Из USB не считано :12 байт!");
  EXPECT_EQ(ui.failures[0].at - start, Millis{20000});
  EXPECT_EQ(ui.failures[1].at - start, Millis{50000});
}

TEST_F(SessionTest, EndingAtTheDialogEndsTheRunMidOperationWithBusyClear) {
  useChip({});
  model.setFaults(FaultPlan{1, {{FaultKind::Stall, 5, 0}}});  // the first data block of the read
  ui.failureChoices = {FailureChoice::End};
  try {
    programmer.read(true);
    FAIL();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode(), exit_code::UserEnded);
  }
  ASSERT_EQ(ui.failures.size(), 1U);
  EXPECT_EQ(ui.failures[0].text, "Из USB не считано :4096 байт!");
  EXPECT_EQ(ui.failures[0].step, "Ошибка приема данных от программатора!");
  // The throw skips the closing "---" line, yet busy is cleared below.
  EXPECT_EQ(log.lines.back(), "  Производится чтение.");  // no closing line
  EXPECT_FALSE(programmer.busy());
  // The run ended there on purpose: the stream it had asked for stays unread.
  model.endOfSession();
  // endOfSession records the stream left unread, and takeViolations returns that single violation.
  EXPECT_EQ(model.takeViolations(), std::vector<std::string>{"data-in blocks left unread at the end"});
}

TEST_F(SessionTest, AButtonPressedWhileBusyDoesNothing) {
  useChip({});
  model.setFaults(FaultPlan{1, {{FaultKind::Stall, 2, 25000}}});
  ui.failureChoices = {FailureChoice::WaitAgain};
  std::size_t linesAtPress = 0;
  bool pressed = true;
  ui.onFailure = [&] {
    linesAtPress = log.lines.size();
    EXPECT_TRUE(programmer.busy());
    // The || chain stops at the first true; every call returns false here, so all four are tried,
    // and none may log a line.
    pressed = programmer.read(true) || programmer.identify() || programmer.erase() || programmer.write(false);
    EXPECT_EQ(log.lines.size(), linesAtPress);
  };
  EXPECT_TRUE(programmer.identify());
  EXPECT_FALSE(pressed);
  // Only identify's own command reached the model: the pressed buttons sent nothing.
  EXPECT_EQ(model.commandLog().size(), 1U);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"", "+++ Начало определения чипа.", "  TEST. Объем: 65536 байт(а).",
                                                 "--- Окончание определения чипа."}));
}

}  // namespace
}  // namespace brennik::test
