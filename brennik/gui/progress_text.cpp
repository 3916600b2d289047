#include "brennik/gui/progress_text.h"

namespace brennik::gui {

QString progressText(const QString& step, std::uint64_t done, std::uint64_t total, std::int64_t elapsedMs) {
  const auto kib = [](std::uint64_t bytes) { return QString::number((bytes + 1023) / 1024); };
  QString text = QStringLiteral("%1: %2 из %3 КБ").arg(step, kib(done), kib(total));
  if (elapsedMs <= 0 || done == 0) return text;
  const double bytesPerSecond = static_cast<double>(done) * 1000.0 / static_cast<double>(elapsedMs);
  text += QStringLiteral(", %1 КБ/с").arg(QString::number(bytesPerSecond / 1024.0, 'f', bytesPerSecond < 10240 ? 1 : 0));
  if (done < total) {
    const double left = static_cast<double>(total - done) / bytesPerSecond;
    text += QStringLiteral(", осталось %1 с").arg(static_cast<long long>(left + 0.999));
  }
  return text;
}

}  // namespace brennik::gui
