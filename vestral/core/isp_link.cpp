#include "vestral/core/isp_link.h"

#include "vestral/core/answer_text.h"
#include "vestral/core/console.h"
#include "vestral/core/stop_signal.h"

namespace vestral {
namespace {

// The leftover line ends before an answer take one wait, the answer line another.
constexpr int MaxAnswerWaits = 4;

}  // namespace

IspLink::IspLink(SerialPort& port, Console& console, const StopSignal& stop, PortSettings settings)
    : port_(port), console_(console), stop_(stop), settings_(std::move(settings)) {}

void IspLink::open() { port_.open(settings_); }

void IspLink::close() { port_.close(); }

bool IspLink::aborted() const { return stop_.raised(); }

std::size_t IspLink::write(std::string_view bytes) { return port_.write(bytes); }

unsigned IspLink::waitFor(unsigned events, Millis timeout) { return port_.waitFor(events, timeout, stop_); }

unsigned IspLink::waitForUnread(unsigned events, Millis timeout) {
  return port_.waitForUnread(events, timeout, stop_);
}

unsigned IspLink::waitForAnswer(unsigned events, Millis timeout) {
  return port_.waitForAnswer(events, timeout, stop_);
}

const std::string& IspLink::readAnswer() {
  LastAnswer = port_.readAll();
  return LastAnswer;
}

unsigned IspLink::exchange(std::string_view record, unsigned events, Millis timeout) {
  write(record);
  std::string answer;
  unsigned seen = NoEvent;
  // Input already waiting counts, so an answer that is in before the wait
  // begins is read at once. Line ends left over from the exchange before are
  // not this record's answer: waiting for a line end goes on until a line
  // with something in it has ended.
  for (int wait = 0; wait < MaxAnswerWaits; ++wait) {
    seen = waitForUnread(events, timeout);
    answer += port_.readAll();
    if ((seen & events) == 0 || (events & RxFlag) == 0 || holdsAnswerLine(answer) || aborted()) break;
  }
  LastAnswer = std::move(answer);
  return seen;
}

bool IspLink::Synchronise() {
  console_.write("Synchronization with T89c51RD2 started: ");
  console_.flush();
  LastAnswer.clear();
  int echoRun = 0;
  for (int attempt = 0; attempt < SyncAttempts && !aborted(); ++attempt) {
    port_.write("U");
    console_.write(".");
    console_.flush();
    // Everything before this "U" has been read or cleared, so an echo that
    // beats the wait (a fast line, a busy host) still counts as one.
    if (waitForUnread(RxChar, link_timeout::SyncEcho) & RxChar) {
      readAnswer();
      console_.write(LastAnswer);
      console_.flush();
      if (LastAnswer.find('U') != std::string::npos) {
        if (echoRun == SyncEchoes) {
          port_.clear(true, true);
          return true;
        }
        ++echoRun;
      } else {
        echoRun = 0;
      }
    } else {
      // Silence: start the line afresh, keeping the port (and its lock).
      port_.resynchronise();
      echoRun = 0;
    }
  }
  return false;
}

}  // namespace vestral
