#pragma once
// The last operation's report in the window's words: the whole of it for the
// report dialog, and the short summary the status line has room for. The
// core hands over the numbers; the sentences are the window's.
#include <QString>

#include "brennik/core/operation_report.h"

namespace brennik::gui {

// Every line: the chip, the three checksums, and where and how the chip
// differed from the file.
QString ReportText(const OperationReport& report);

// One short line: the count and ends of the differences, the 16-bit sum and
// the CRC-32. Empty when the report has neither.
QString ReportSummary(const OperationReport& report);

}  // namespace brennik::gui
