#pragma once
// The four pipes over libusb: one asynchronous bulk transfer per start(),
// waited for by blocking in libusb's event handling.
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "brennik/core/pipes.h"
#include "brennik/platform/usb/libusb_handles.h"

namespace brennik::usb {

struct TransferCore;

// Everything one open programmer holds. Transfers share it, so it lives until
// the pipes and the last transfer are gone. Destroyed in this order: the
// interface is released, the device closed, stranded transfers freed, the
// context ended.
struct UsbSession {
  UsbSession();
  ~UsbSession();
  UsbSession(const UsbSession&) = delete;
  UsbSession& operator=(const UsbSession&) = delete;

  // Keeps a transfer whose cancellation never came back (the device went
  // away without telling) until the device is closed; libusb may still list it.
  void strand(std::unique_ptr<TransferCore> core);
  // Clears a halt on the pipe's endpoint (harmless where there is none).
  // A failure shows at the pipe's next transfer.
  void clearHalt(Pipe pipe);

  ContextPtr context;
  std::mutex strandedLock;
  std::vector<std::unique_ptr<TransferCore>> stranded;
  DeviceHandlePtr handle;
  std::optional<ClaimedInterface> claimed;
  std::array<unsigned char, 4> endpoints{};  // by pipe number
  // Set when a transfer on the pipe ended in a stall: the endpoint stays
  // halted until we clear it, which the pipe's next transfer does first.
  std::array<std::atomic<bool>, 4> halted{};
  // A cancelled transfer comes back within one reap on a live device; this
  // only bounds the wait when the device is gone and nothing will come back.
  std::chrono::milliseconds cancelLimit{2000};
};

class UsbPipes final : public Pipes {
 public:
  // `record` keeps this programmer's open write for the next run; may be null.
  UsbPipes(std::shared_ptr<UsbSession> session, std::unique_ptr<OpenWriteRecord> record = nullptr)
      : session_(std::move(session)), record_(std::move(record)) {}
  std::unique_ptr<Transfer> start(Pipe pipe, std::span<std::uint8_t> buffer) override;
  OpenWriteRecord* openWriteRecord() override { return record_.get(); }

 private:
  std::shared_ptr<UsbSession> session_;
  std::unique_ptr<OpenWriteRecord> record_;
};

}  // namespace brennik::usb
