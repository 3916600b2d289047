#pragma once
// Readable failure messages for Qt strings: GoogleTest finds these by ADL.
#include <ostream>

#include <QString>
#include <QStringList>

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList& lines, std::ostream* out) {
  *out << '\n';
  for (const QString& line : lines) *out << "  |" << line.toStdString() << "|\n";
}
