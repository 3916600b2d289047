/*
 * Implements the emulated serial port over a LoaderEngine and a ManualClock. Writes go straight
 * into the engine with their send time, and every count, read, wait or clear first pumps the
 * engine's due output into input_. Waits never sleep: they step the clock to each time the engine
 * next has output due, until a wanted event shows or the time-out passes. Every operation except
 * open and close begins with requireOpen, so a port whose engine has closed reports an I/O error
 * and an unopened one a plain refusal.
 */
#include "emulators/isp_loader/emulated_port.h"

#include "vestral/core/stop_signal.h"

namespace isp_loader {

using vestral::Millis;
using vestral::PortError;

EmulatedPort::EmulatedPort(LoaderEngine& engine, vestral::ManualClock& clock) : engine_(engine), clock_(clock) {}

Micros EmulatedPort::nowMicros() const { return std::chrono::duration_cast<Micros>(clock_.now()); }

void EmulatedPort::requireOpen(const char* operation) const {
  // The engine is checked first, so after a close fault every operation fails with the I/O error
  // even while open_ is still true.
  if (engine_.closed())
    throw PortError(std::string("Cannot ") + operation + " serial port " + settings_.name +
                    ": Input/output error (error 5)");
  if (!open_) throw PortError(std::string("Cannot ") + operation + " serial port " + settings_.name + ": not open");
}

void EmulatedPort::open(const vestral::PortSettings& settings) {
  // Stored before any refusal, so the error message and settings() name the port that was asked
  // for.
  settings_ = settings;
  if (engine_.closed() || (!missingPortName.empty() && settings.name == missingPortName))
    throw PortError("Cannot open serial port " + settings.name + ": No such file or directory (error 2)");
  open_ = true;
  rts_ = false;
  input_.clear();
  ++opens_;
}

void EmulatedPort::close() {
  // Closing a port that is not open does nothing and is not counted.
  if (!open_) return;
  open_ = false;
  input_.clear();
  ++closes_;
}

void EmulatedPort::resynchronise() {
  requireOpen("resynchronise");
  input_.clear();
  ++resynchronisations_;
}

std::string EmulatedPort::pump() {
  std::string arrived;
  // NUL bytes are dropped here, so readers never see padding; the return value is only what
  // arrived on this call, which waitFor uses to decide events.
  for (const char c : engine_.takeOutput(nowMicros()))
    if (c != '\0') arrived += c;
  input_ += arrived;
  return arrived;
}

std::size_t EmulatedPort::write(std::string_view bytes) {
  requireOpen("write to");
  wire_.append(bytes);
  const Micros start = nowMicros();
  engine_.receive(bytes, start);
  const LoaderConfig& config = engine_.config();
  if (config.paced && config.baudRate > 0) {
    // The write returns when its bytes have gone on the wire.
    const Micros wireTime(static_cast<long long>(bytes.size()) * 10'000'000LL / config.baudRate);
    clock_.advanceTo(std::chrono::ceil<Millis>(start + wireTime));
  }
  // Checked after receive, because the bytes just written can complete a record with a close
  // fault; the write then fails although the engine has taken them.
  if (engine_.closed()) throw PortError("Cannot write to serial port " + settings_.name + ": Input/output error (error 5)");
  return bytes.size();
}

std::size_t EmulatedPort::countInput() {
  requireOpen("count the input of");
  pump();
  return input_.size();
}

std::string EmulatedPort::readAll(std::size_t limit) {
  requireOpen("read from");
  pump();
  // substr clamps to the buffer, so a limit larger than the input takes all of it.
  std::string taken = input_.substr(0, limit);
  input_.erase(0, taken.size());
  return taken;
}

unsigned EmulatedPort::waitFor(unsigned events, Millis timeout, const vestral::StopSignal& stop) {
  requireOpen("wait for events on");
  ++waits_;
  // Runs before the stop check, so a test can raise the signal for this very wait.
  if (onWait) onWait(waits_);
  if (stop.raised()) return vestral::NoEvent;
  pump();  // input already waiting raises no event
  const Millis deadline = clock_.now() + timeout;
  while (true) {
    const std::optional<Micros> next = engine_.nextOutputDue();
    // Output due after the deadline stays queued for a later call.
    if (!next || *next > std::chrono::duration_cast<Micros>(deadline)) break;
    // The clock counts milliseconds, so the due time is rounded up, and pump also takes any later
    // bytes due within that millisecond.
    clock_.advanceTo(std::chrono::ceil<Millis>(*next));
    const std::string arrived = pump();
    unsigned seen = vestral::NoEvent;
    if ((events & vestral::RxChar) && !arrived.empty()) seen |= vestral::RxChar;
    if ((events & vestral::RxFlag) && arrived.find('\n') != std::string::npos) seen |= vestral::RxFlag;
    if (seen != vestral::NoEvent) return seen;
  }
  // A wait that sees no wanted event ends at its full time-out.
  clock_.advanceTo(deadline);
  return vestral::NoEvent;
}

unsigned EmulatedPort::waitForUnread(unsigned events, Millis timeout, const vestral::StopSignal& stop) {
  requireOpen("wait for events on");
  pump();
  // Unlike waitFor, input already buffered counts as an event here, unless stop is raised.
  if (!stop.raised()) {
    unsigned seen = vestral::NoEvent;
    if ((events & vestral::RxChar) && !input_.empty()) seen |= vestral::RxChar;
    if ((events & vestral::RxFlag) && input_.find('\n') != std::string::npos) seen |= vestral::RxFlag;
    if (seen != vestral::NoEvent) return seen;  // no wait at all
  }
  return waitFor(events, timeout, stop);
}

// Writes go straight to the engine, so there is no output buffer to clear; pumping first also
// discards loader output that is already due.
void EmulatedPort::clear(bool input, bool /*output*/) {
  requireOpen("clear the buffers of");
  if (input) {
    pump();
    input_.clear();
  }
}

void EmulatedPort::setRts(bool on) {
  requireOpen("set RTS on");
  rts_ = on;
  // Every call is logged, even one that leaves RTS unchanged.
  rtsChanges_.push_back(on);
}

}  // namespace isp_loader
