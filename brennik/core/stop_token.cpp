#include "brennik/core/stop_token.h"

#include <utility>
#include <vector>

namespace brennik {

void StopToken::raise() {
  std::vector<std::function<void()>> wake;
  {
    const std::lock_guard lock(mutex_);
    if (raised_.exchange(true, std::memory_order_acq_rel)) return;
    for (auto& [id, callback] : callbacks_) wake.push_back(callback);
  }
  changed_.notify_all();
  // Outside the lock: a callback may take locks of its own (libusb's).
  // A Callback being destroyed meanwhile waits for nothing of ours, so the
  // copies keep what they call alive.
  for (auto& callback : wake) callback();
}

bool StopToken::waitFor(Millis duration) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, duration, [this] { return raised(); });
}

StopToken::Callback::Callback(const StopToken& token, std::function<void()> wake) : token_(token) {
  const std::lock_guard lock(token_.mutex_);
  id_ = token_.nextId_++;
  if (!token_.raised()) token_.callbacks_.emplace(id_, std::move(wake));
}

StopToken::Callback::~Callback() {
  const std::lock_guard lock(token_.mutex_);
  token_.callbacks_.erase(id_);
}

}  // namespace brennik
