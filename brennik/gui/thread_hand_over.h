#pragma once
// Marks the points where the window's thread and the worker hand each other
// work through Qt's queued and blocking-queued calls. Qt synchronises those
// with its own futex-based locks, which a ThreadSanitizer build cannot see
// inside a Qt that was not built with it; without these marks every object
// created on one side and destroyed on the other reads as a race. In any
// other build they are empty.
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

#ifdef BRENNIK_TSAN
// Only its address is used, as the one channel of every hand-over; it is
// never written.
inline constexpr char HandOverChannel = 0;
#endif

// The sending side, after it has made what it hands over.
inline void handOverSent() {
#ifdef BRENNIK_TSAN
  __tsan_release(const_cast<char*>(&HandOverChannel));
#endif
}

// The receiving side, before it touches anything handed over.
inline void handOverReceived() {
#ifdef BRENNIK_TSAN
  __tsan_acquire(const_cast<char*>(&HandOverChannel));
#endif
}

// Captured by a lambda handed to QMetaObject::invokeMethod: Qt copies the
// lambda into storage it has just allocated, so the mark is made after that
// allocation, and the other side, which frees the storage, is seen to follow.
// The lambda calls handOverReceived() first.
struct HandOverMark {
  HandOverMark() { handOverSent(); }
  HandOverMark(const HandOverMark&) { handOverSent(); }
  HandOverMark& operator=(const HandOverMark&) {
    handOverSent();
    return *this;
  }
  ~HandOverMark() = default;
};

}  // namespace brennik::gui
