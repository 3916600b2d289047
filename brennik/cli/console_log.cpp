/*
 * Writes log lines to one output and a one-line progress bar to another, redrawing the bar in
 * place with a carriage return and the terminal sequence that erases to the end of the line. A log
 * line first erases a shown bar, so the two never share a line, and the destructor erases it too.
 * The rate and the time left are measured from each step's first block, on the Clock given.
 */
#include "brennik/cli/console_log.h"

#include <cstdio>
#include <string>

#include "brennik/core/localized.h"

namespace brennik::cli {

void ConsoleLog::clearBar() {
  if (!barShown_) return;
  bar_.write("\r\033[K");
  barShown_ = false;
}

void ConsoleLog::append(std::string_view line) {
  clearBar();
  std::string text(line);
  text += '\n';
  lines_.write(text);
}

void ConsoleLog::progress(std::string_view step, std::uint64_t done, std::uint64_t total) {
  // A zero total would divide by zero below, so nothing is drawn.
  if (!showBar_ || total == 0) return;
  const Millis now = clock_.now();
  // A call with at most 4096 bytes done is taken as the step's start. The rate then counts only
  // the bytes after it: 69632 bytes done 2000 ms later gives (69632-4096)*1000/2000 = 32768 B/s,
  // shown as 32.0 КБ/с.
  if (done <= 4096) stepStart_ = now;  // the first block starts the step's clock
  constexpr int Width = 30;
  // For example, a third done fills 10 of the 30 places.
  const int filled = static_cast<int>(done * Width / total);
  const auto elapsed = (now - stepStart_).count();
  std::string text = "\r\033[K" + std::string(step) + " [" + std::string(static_cast<std::size_t>(filled), '#') +
                     std::string(static_cast<std::size_t>(Width - filled), '.') + "] " +
                     std::to_string(done * 100 / total) + "%";
  if (elapsed > 0 && done > 4096) {
    const double rate = static_cast<double>(done - 4096) * 1000.0 / static_cast<double>(elapsed);  // bytes/s
    // Seconds left, printed as m:ss, so 125 s shows as 2:05.
    const auto left = static_cast<long long>(static_cast<double>(total - done) / rate);
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%.1f", rate / 1024.0);
    char leftText[32];
    std::snprintf(leftText, sizeof leftText, "%lld:%02lld", left / 60, left % 60);
    text += fill(localized(" %1 КБ/с, осталось %2"), {rateText, leftText});
  }
  bar_.write(text);
  barShown_ = true;
}

}  // namespace brennik::cli
