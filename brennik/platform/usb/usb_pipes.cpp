#include "brennik/platform/usb/usb_pipes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace brennik::usb {

// One libusb transfer and the bytes it moves. libusb works on our own copy of
// the caller's buffer, so a transfer we have to leave behind never writes into
// memory the caller may already have freed.
struct TransferCore {
  TransferPtr transfer;
  std::vector<std::uint8_t> bytes;
  int completed = 0;           // set by the callback, inside event handling
  bool failedAtStart = false;  // never reached the device
  std::atomic<bool>* halted = nullptr;  // the pipe's mark in the session

  static void LIBUSB_CALL onDone(libusb_transfer* transfer) {
    auto* core = static_cast<TransferCore*>(transfer->user_data);
    if (transfer->status == LIBUSB_TRANSFER_STALL && core->halted != nullptr) *core->halted = true;
    core->completed = 1;
  }
};

UsbSession::UsbSession() = default;

UsbSession::~UsbSession() {
  claimed.reset();
  handle.reset();
  {
    std::lock_guard lock(strandedLock);
    stranded.clear();
  }
  context.reset();
}

void UsbSession::strand(std::unique_ptr<TransferCore> core) {
  std::lock_guard lock(strandedLock);
  stranded.push_back(std::move(core));
}

void UsbSession::clearHalt(Pipe pipe) {
  const auto index = static_cast<std::size_t>(pipe);
  halted[index] = false;
  libusb_clear_halt(handle.get(), endpoints[index]);
}

namespace {

using std::chrono::steady_clock;

timeval toTimeval(steady_clock::duration d) {
  if (d < steady_clock::duration::zero()) d = steady_clock::duration::zero();
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(d).count();
  timeval tv{};
  tv.tv_sec = static_cast<decltype(tv.tv_sec)>(us / 1000000);
  tv.tv_usec = static_cast<decltype(tv.tv_usec)>(us % 1000000);
  return tv;
}

// Handles libusb events until the transfer has finished, the time is up or
// `stop` is raised. Always looks at least once, so a zero timeout still reaps
// what is done.
void handleEventsUntil(libusb_context* context, int& completed, steady_clock::time_point deadline,
                       const StopToken* stop = nullptr) {
  do {
    if (stop != nullptr && stop->raised()) return;
    timeval tv = toTimeval(deadline - steady_clock::now());
    int r = libusb_handle_events_timeout_completed(context, &tv, &completed);
    if (r < 0 && r != LIBUSB_ERROR_INTERRUPTED) return;
  } while (!completed && steady_clock::now() < deadline);
}

class UsbTransfer final : public Transfer {
 public:
  UsbTransfer(std::shared_ptr<UsbSession> session, std::unique_ptr<TransferCore> core, std::span<std::uint8_t> buffer,
              bool in)
      : session_(std::move(session)), core_(std::move(core)), buffer_(buffer), in_(in) {}

  ~UsbTransfer() override {
    if (core_->completed) return;
    libusb_cancel_transfer(core_->transfer.get());
    handleEventsUntil(session_->context.get(), core_->completed, steady_clock::now() + session_->cancelLimit);
    if (!core_->completed) session_->strand(std::move(core_));
  }
  UsbTransfer(const UsbTransfer&) = delete;
  UsbTransfer& operator=(const UsbTransfer&) = delete;

  TransferState wait(Millis timeout, const StopToken& stop) override {
    if (!core_->completed) {
      auto deadline = steady_clock::now() + std::min<Millis>(timeout, std::chrono::hours(24 * 365));
      // A stop raised from another thread wakes the event handling; one
      // raised before this point is seen by the check inside the loop, and
      // one raised in between leaves libusb's interrupt pending for the next look.
      const StopToken::Callback wake(stop, [session = session_] {
        libusb_interrupt_event_handler(session->context.get());
      });
      handleEventsUntil(session_->context.get(), core_->completed, deadline, &stop);
    }
    return state();
  }

 private:
  TransferState state() {
    TransferState s;
    if (!core_->completed) return s;
    if (core_->failedAtStart) {
      s.phase = TransferState::Phase::Failed;
      return s;
    }
    const libusb_transfer* t = core_->transfer.get();
    s.transferred = static_cast<std::size_t>(std::max(t->actual_length, 0));
    s.transferred = std::min(s.transferred, buffer_.size());
    s.phase = t->status == LIBUSB_TRANSFER_COMPLETED ? TransferState::Phase::Completed : TransferState::Phase::Failed;
    if (in_ && !copied_) {
      std::copy_n(core_->bytes.begin(), s.transferred, buffer_.begin());
      copied_ = true;
    }
    return s;
  }

  std::shared_ptr<UsbSession> session_;
  std::unique_ptr<TransferCore> core_;
  std::span<std::uint8_t> buffer_;
  bool in_;
  bool copied_ = false;
};

}  // namespace

std::unique_ptr<Transfer> UsbPipes::start(Pipe pipe, std::span<std::uint8_t> buffer) {
  const bool in = isInPipe(pipe);
  // The transfer that stalled has been reported; this one must not meet the halt.
  if (session_->halted[static_cast<std::size_t>(pipe)]) session_->clearHalt(pipe);
  auto core = std::make_unique<TransferCore>();
  core->halted = &session_->halted[static_cast<std::size_t>(pipe)];
  if (in)
    core->bytes.assign(buffer.size(), 0);
  else
    core->bytes.assign(buffer.begin(), buffer.end());

  core->transfer.reset(libusb_alloc_transfer(0));
  const bool tooLong = buffer.size() > static_cast<std::size_t>(std::numeric_limits<int>::max());
  if (!core->transfer || tooLong) {
    core->completed = 1;
    core->failedAtStart = true;
  } else {
    // No libusb time-out: the caller's waits bound the transfer, and it
    // stays pending across them.
    libusb_fill_bulk_transfer(core->transfer.get(), session_->handle.get(),
                              session_->endpoints[static_cast<std::size_t>(pipe)], core->bytes.data(),
                              static_cast<int>(buffer.size()), &TransferCore::onDone, core.get(), 0);
    if (libusb_submit_transfer(core->transfer.get()) != LIBUSB_SUCCESS) {
      core->completed = 1;
      core->failedAtStart = true;
    }
  }
  return std::make_unique<UsbTransfer>(session_, std::move(core), buffer, in);
}

}  // namespace brennik::usb
