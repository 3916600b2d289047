#pragma once
// Marks the points where the window's thread and the worker hand each other
// work through Qt's queued calls. Qt synchronises those with its own
// futex-based locks, which a ThreadSanitizer build cannot see inside a Qt
// that was not built with it; without these marks every object created on
// one side and destroyed on the other reads as a race. In any other build
// they are empty.
//
// Each mark is keyed on what is handed over (the storage of a log line's
// text, the queued call's own captured mark, the worker thread at its end),
// so it orders only that hand-over: whatever else the two threads share
// without a lock of its own still shows as a race.
#if defined(__SANITIZE_THREAD__)
#define BRENNIK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRENNIK_TSAN 1
#endif
#endif

#ifdef BRENNIK_TSAN
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace brennik::gui {

// The sending side, after it has made `what`.
inline void handOverSent([[maybe_unused]] const void* what) {
#ifdef BRENNIK_TSAN
  __tsan_release(const_cast<void*>(what));
#endif
}

// The receiving side, before it touches `what`.
inline void handOverReceived([[maybe_unused]] const void* what) {
#ifdef BRENNIK_TSAN
  __tsan_acquire(const_cast<void*>(what));
#endif
}

// Captured by a lambda handed to QMetaObject::invokeMethod: Qt copies the
// lambda into storage it has just allocated, so every copy marks its own
// address after that allocation, and the lambda, which runs as the stored
// copy, calls received() first on that same address. The other side, which
// frees the storage, is then seen to follow.
struct HandOverMark {
  HandOverMark() { handOverSent(this); }
  HandOverMark(const HandOverMark&) { handOverSent(this); }
  HandOverMark& operator=(const HandOverMark&) {
    handOverSent(this);
    return *this;
  }
  ~HandOverMark() = default;
  void received() const { handOverReceived(this); }
};

}  // namespace brennik::gui
