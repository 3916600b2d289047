#pragma once
// A private X server (Xvfb) for one test, and a look at the windows on it:
// the window program is tested the way it starts on a desktop.
#include <sys/types.h>

#include <chrono>
#include <string>

namespace installed {

class XDisplay {
 public:
  // Starts Xvfb on a free display; throws when it does not come up.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }
  // The names of the windows on the display, one a line (xwininfo's tree).
  std::string windowTree() const;
  // Whether a window whose name holds `caption` is on the display within
  // `bound` (looked for every 50 ms).
  bool awaitWindow(const std::string& caption, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace installed
