/*
 * Turns an OperationReport into the window's sentences: ReportText gives every line for the report
 * dialog, ReportSummary one short line for the status bar. Both share the helpers here, so
 * addresses, bytes and the 16-bit sum are written alike in each; a part the report lacks (chip,
 * checksums, mismatches) is left out rather than shown empty.
 */
#include "brennik/gui/report_text.h"

#include <QStringList>

#include "brennik/gui/window_texts.h"

namespace brennik::gui {
namespace {
QString utf8(const char* text) { return QString::fromUtf8(text); }
QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
QString address(std::uint32_t at) { return fromUtf8(AddressText(at)); }
// Two uppercase hex digits, zero-padded: 10 gives "0A".
QString hexByte(std::uint8_t byte) { return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper(); }
QString sum16(const ImageChecksums& sums) {
  // Four uppercase hex digits, zero-padded, to stand before the "h" of the texts.
  return QStringLiteral("%1").arg(sums.sum16(), 4, 16, QLatin1Char('0')).toUpper();
}

void addMismatches(QStringList& lines, const MismatchReport& m, bool wrote) {
  // A report without differences adds no lines here, not even the bit counts.
  if (m.count() == 0) return;
  lines << utf8(text::ReportDiffer).arg(m.count()).arg(address(*m.first()), address(*m.last()));
  // Lists no more than ShownLimit differences, and no more than the report kept.
  const std::size_t shown = std::min(m.kept().size(), MismatchReport::ShownLimit);
  for (std::size_t i = 0; i < shown; ++i) {
    const Mismatch& one = m.kept()[i];
    lines << utf8(wrote ? text::ReportByteWrite : text::ReportByteVerify)
                 .arg(address(one.address), hexByte(one.wrote), hexByte(one.read));
  }
  // The rest is counted against those listed: with 40 differing and 16 listed, the line says 24
  // more.
  if (m.count() > shown) lines << utf8(text::ReportMore).arg(m.count() - shown);
  lines << utf8(wrote ? text::ReportNotProgrammedWrite : text::ReportNotProgrammedVerify).arg(m.notProgrammedBits());
  QString notErased = utf8(wrote ? text::ReportNotErasedWrite : text::ReportNotErasedVerify).arg(m.notErasedBits());
  // The erase advice follows only when some bit is 0 where a 1 was wanted.
  if (m.notErasedBits() > 0) notErased += utf8(text::ReportWantsErase);
  lines << notErased;
}
}  // namespace

QString ReportText(const OperationReport& report) {
  QStringList lines;
  if (report.chip) {
    // The size goes in by a second arg(), which fills the lowest placeholder left, %3.
    lines << utf8(text::ReportChip).arg(fromUtf8(report.chip->name), fromUtf8(report.chip->code)).arg(report.chip->size);
  }
  if (report.checksums) {
    lines << utf8(text::ReportSum16).arg(sum16(*report.checksums))
          << utf8(text::ReportCrc32).arg(fromUtf8(LowerHex(report.checksums->crc32(), 8)))
          << utf8(text::ReportSha256).arg(fromUtf8(LowerHex(report.checksums->sha256())));
  }
  // Only a write writes: its check says "written / read", a verify "file / chip".
  if (report.mismatches) addMismatches(lines, *report.mismatches, report.operation == "write");
  return lines.join('\n');
}

QString ReportSummary(const OperationReport& report) {
  QStringList parts;
  // Differences first: they are what the user looks for after a failed check.
  if (report.mismatches && report.mismatches->count() > 0) {
    const MismatchReport& m = *report.mismatches;
    parts << utf8(text::SummaryDiffer).arg(m.count()).arg(address(*m.first()), address(*m.last()));
  }
  if (report.checksums) {
    parts << utf8(text::SummarySums).arg(sum16(*report.checksums), fromUtf8(LowerHex(report.checksums->crc32(), 8)));
  }
  // With neither differences nor checksums no part is added, and the join gives an empty string.
  return parts.join(QStringLiteral("; "));
}

}  // namespace brennik::gui
