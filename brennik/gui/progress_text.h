#pragma once
// The status line of a data phase: bytes done, rate and time left.
#include <cstdint>

#include <QString>

namespace brennik::gui {

// e.g. "Чтение: 24 из 64 КБ, 48 КБ/с, осталось 1 с". Rate and time left are
// left out until some time has passed and something has moved.
QString progressText(const QString& step, std::uint64_t done, std::uint64_t total, std::int64_t elapsedMs);

}  // namespace brennik::gui
