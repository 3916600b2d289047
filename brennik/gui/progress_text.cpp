/*
 * Formats a data phase's status line from bytes done, bytes in total and milliseconds elapsed,
 * adding the rate, and then the time left, only once both time and bytes have moved.
 */
#include "brennik/gui/progress_text.h"

#include "brennik/gui/window_texts.h"

namespace brennik::gui {

QString progressText(const QString& step, std::uint64_t done, std::uint64_t total, std::int64_t elapsedMs) {
  // Rounds up to whole KB: 1 byte shows as 1, 1025 bytes as 2.
  const auto kib = [](std::uint64_t bytes) { return QString::number((bytes + 1023) / 1024); };
  if (elapsedMs <= 0 || done == 0) {
    return qtext(localized("%1: %2 из %3 КБ")).arg(step, kib(done), kib(total));
  }
  const double bytesPerSecond = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
  // One decimal below 10 KB/s, none above: 5120 B/s gives "5.0", 51200 B/s gives "50".
  const QString rate = QString::number(bytesPerSecond / 1024.0, 'f', bytesPerSecond < 10240 ? 1 : 0);
  if (done >= total) {
    return qtext(localized("%1: %2 из %3 КБ, %4 КБ/с")).arg(step, kib(done), kib(total), rate);
  }
  const double left = static_cast<double>(total - done) / bytesPerSecond;
  // Seconds round up, so 0.2 s left shows as 1.
  const QString seconds = QString::number(static_cast<long long>(left + 0.999));
  return qtext(localized("%1: %2 из %3 КБ, %4 КБ/с, осталось %5 с")).arg(step, kib(done), kib(total), rate, seconds);
}

}  // namespace brennik::gui
