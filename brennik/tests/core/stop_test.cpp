// Stopping an operation: every wait ends on the stop, the operation unwinds
// with its log bracket closed, a read's file never appears, and the
// programmer is left ready for the next command. All in virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "brennik/core/stop_token.h"
#include "brennik/tests/core/session_fixture.h"

namespace brennik::test {
namespace {

using programmer_emu::FaultKind;

TEST(StopTokenTest, RaisedOnceWakesWaitersAndCallbacks) {
  StopToken stop;
  int woken = 0;
  {
    const StopToken::Callback callback(stop, [&] { ++woken; });
    std::thread raiser([&] { stop.raise(); });
    EXPECT_TRUE(stop.waitFor(Millis{60000}));  // returns as soon as it is raised
    raiser.join();
    stop.raise();  // a second raise changes nothing
  }
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(stop.raised());
  const StopToken::Callback late(stop, [&] { ++woken; });
  EXPECT_EQ(woken, 1);  // registered after the raise: the waiter checks the flag itself
  EXPECT_FALSE(StopToken{}.waitFor(Millis{0}));
}

// The session's clock, raising `stop` when a sleep reaches `mark`: the stop
// arrives in the middle of whatever wait is running then.
class StoppingClock final : public Clock {
 public:
  StoppingClock(programmer_emu::ManualClock& clock, StopToken& stop, Millis mark)
      : clock_(clock), stop_(stop), mark_(mark) {}
  Millis now() override { return clock_.now(); }
  void sleepFor(Millis duration) override { clock_.sleepFor(duration); }
  bool sleepFor(Millis duration, const StopToken& stop) override {
    if (stop.raised()) return false;
    if (!stop_.raised() && clock_.now() + duration >= mark_) {
      clock_.sleepFor(mark_ - clock_.now());
      stop_.raise();
      return !stop.raised();
    }
    clock_.sleepFor(duration);
    return true;
  }

 private:
  programmer_emu::ManualClock& clock_;
  StopToken& stop_;
  Millis mark_;
};

class StopTest : public SessionTest {
 protected:
  std::vector<std::string> tail(std::size_t n) const { return {log.lines.end() - static_cast<long>(n), log.lines.end()}; }
  bool folderEmpty() const { return std::filesystem::is_empty(dir.path()); }
  // The programmer answers the next command at once: nothing stale is waiting.
  void expectReady() {
    const auto before = clock.now();
    EXPECT_TRUE(programmer.identify());
    EXPECT_TRUE(programmer.lastOperationSucceeded());
    EXPECT_EQ(clock.now(), before);
  }

  StopToken stop;
};

TEST_F(StopTest, AStopBetweenBlocksEndsTheReadWithNoFileAndTheProgrammerReady) {
  useChip({});
  model.setPacing({65536, Millis{0}});
  ui.saveFiles.push_back(path("chip.bin"));
  log.onProgress = [&](std::string_view, std::uint64_t done, std::uint64_t) {
    if (done == 4 * 4096) stop.raise();
  };
  EXPECT_TRUE(programmer.read(false, stop));
  EXPECT_FALSE(programmer.lastOperationSucceeded());
  EXPECT_EQ(tail(2), (std::vector<std::string>{OperationStoppedLine.str(), "--- Окончание чтения чипа."}));
  EXPECT_TRUE(folderEmpty());
  log.onProgress = nullptr;
  expectReady();
}

TEST_F(StopTest, AStopInTheMiddleOfAStalledWaitEndsItThereInVirtualTime) {
  useChip({});
  model.setFaults({1, {{FaultKind::Stall, 5, 0}}});  // a data block that never comes
  ui.saveFiles.push_back(path("chip.bin"));
  StoppingClock stopping(clock, stop, clock.now() + Millis{1234});
  programmer_emu::EmulatedPipes stoppingPipes(model, stopping);
  Programmer session(stoppingPipes, table, ui, log, stopping, files);
  EXPECT_TRUE(session.read(false, stop));
  EXPECT_TRUE(stop.raised());
  EXPECT_TRUE(ui.failures.empty());  // stopped before its deadline: no failure dialog
  EXPECT_EQ(tail(2), (std::vector<std::string>{OperationStoppedLine.str(), "--- Окончание чтения чипа."}));
  EXPECT_TRUE(folderEmpty());
}

TEST_F(StopTest, AStopWhileTheFailureDialogIsOpenEndsTheOperationAfterIt) {
  useChip({});
  model.setFaults({1, {{FaultKind::Stall, 2, 0}}});  // the identify answer never comes
  ui.failureChoices = {FailureChoice::WaitAgain};     // as closing the dialog answers
  ui.onFailure = [&] { stop.raise(); };
  EXPECT_TRUE(programmer.identify(stop));
  EXPECT_EQ(ui.failures.size(), 1U);
  EXPECT_EQ(tail(2), (std::vector<std::string>{OperationStoppedLine.str(), "--- Окончание определения чипа."}));
}

TEST_F(StopTest, AStopRaisedBeforehandSendsNothing) {
  useChip({});
  stop.raise();
  EXPECT_TRUE(programmer.erase(stop));
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"", "+++ Начало стирания чипа.", OperationStoppedLine.str(),
                                                 "--- Окончание стирания чипа."}));
}

TEST_F(StopTest, AStopDuringAnEraseWaitsForItsStatusSoTheNextCommandIsAnswered) {
  useChip({0x1F, 0x5D, "TEST", "64K", "4"});
  model.setPacing({0, Millis{4000}});
  StoppingClock stopping(clock, stop, clock.now() + Millis{1000});
  programmer_emu::EmulatedPipes stoppingPipes(model, stopping);
  Programmer session(stoppingPipes, table, ui, log, stopping, files);
  EXPECT_TRUE(session.erase(stop));
  EXPECT_EQ(tail(2), (std::vector<std::string>{OperationStoppedLine.str(), "--- Окончание стирания чипа."}));
  expectReady();
}

}  // namespace
}  // namespace brennik::test
