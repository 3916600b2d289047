#include "vestral/core/transmission.h"

#include <cstdio>
#include <string>

#include "vestral/core/answer_text.h"
#include "vestral/core/console.h"

namespace vestral {
namespace {

constexpr std::size_t LinePadding = 14;  // NUL bytes behind each record, line by line
constexpr char CtrlZ = '\x1A';

constexpr std::string_view ChecksumErrorText = "T89c51RD2 -> checksum error!";
constexpr std::string_view TimeoutText = "Communication timeout, reconnecting!";
constexpr std::string_view MissedAnswerText = "Missed RD2 answer or checksum error!";
constexpr std::string_view WriteErrorText = "Write error!";

// The transfer file read as the sender always read it: blanks and control
// characters between records are skipped, Ctrl-Z ends the file.
class RecordReader {
 public:
  explicit RecordReader(std::string_view text) : text_(text) {}

  bool atEnd() {
    while (pos_ < text_.size() && static_cast<unsigned char>(text_[pos_]) <= 32 && text_[pos_] != CtrlZ) ++pos_;
    return pos_ >= text_.size() || text_[pos_] == CtrlZ;
  }

  std::string_view nextLine() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != '\r' && text_[pos_] != '\n') ++pos_;
    const std::string_view line = text_.substr(start, pos_ - start);
    if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return line;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

void show(Console& console, std::string_view text) {
  console.write(text);
  console.flush();
}

void showLine(Console& console, std::string_view text) {
  console.write(text);
  console.write("\n");
  console.flush();
}

// A wait sees only what arrives after it began. An answer that came while the
// record was still going out is taken from the input at once instead of
// after the whole time-out, and the rest of one that is still coming counts
// from the last read on, not from the wait's start. The line ends the loader
// sends behind a command's answer may arrive only now, with the first
// characters of this record's echo: their line feed ends no answer line, so
// the wait goes on (a bounded number of times) until one has ended.
// `begun` is the part of the answer already read (byte by byte, what came
// with the last echo): line ends read later complete it however the bytes
// were split between reads. True when an answer line came; LastAnswer holds
// `begun` and everything read after it.
bool awaitAnswerLine(IspLink& link, Millis timeout, std::string begun = {}) {
  constexpr int MaxWaits = 4;
  std::string answer = std::move(begun);
  if (!holdsAnswerLine(answer)) {
    unsigned seen = link.waitForAnswer(RxFlag, timeout);
    for (int wait = 1;; ++wait) {
      answer += link.readAnswer();
      if (holdsAnswerLine(answer)) break;
      if ((seen & (InputWaiting | RxFlag)) == 0 || wait == MaxWaits || link.aborted()) break;
      seen = link.waitForUnread(RxFlag, timeout);
    }
  }
  link.LastAnswer = std::move(answer);
  return holdsAnswerLine(link.LastAnswer);
}

// What a read that held the echo of `sent` brought behind it: the start of
// the boot loader's answer (a record holds no answer character).
std::string behindEcho(std::string_view read, char sent) {
  const std::size_t echo = firstNotLineEnd(read);
  if (echo < read.size() && read[echo] == sent) return std::string(read.substr(echo + 1));
  return std::string(read.substr(echo));
}

// The same for the echo of one character. An echo already waiting counts
// when it begins with the character sent (the boot loader's answer may
// follow it; line ends left over from before are skipped); one that arrives
// within the wait is taken as it is; after a silent wait only exactly the
// character sent will do.
bool awaitEcho(IspLink& link, std::string_view sent, Millis timeout) {
  unsigned seen = link.waitForAnswer(RxChar, timeout);
  if (seen & InputWaiting) {
    const std::string early = link.readAnswer();
    const std::string_view echo = std::string_view(early).substr(firstNotLineEnd(early));
    if (!echo.empty()) return echo.starts_with(sent);  // else only line ends from before: wait on
    seen = link.waitForUnread(RxChar, timeout);
  }
  if (seen & RxChar) {
    link.readAnswer();
    return true;
  }
  return link.readAnswer() == sent;
}

// The records and bytes a transmission sends, each record once.
struct RecordTotals {
  std::size_t records = 0;
  std::size_t bytes = 0;
};

RecordTotals totalsOf(std::string_view records, std::size_t padding) {
  RecordTotals totals;
  RecordReader reader(records);
  while (!reader.atEnd()) {
    totals.bytes += reader.nextLine().size() + padding;
    ++totals.records;
  }
  return totals;
}

}  // namespace

TransmissionStats TransmitLineByLine(IspLink& link, Console& console, std::string_view records,
                                     const TransmissionTimeouts& timeouts, Progress* progress) {
  TransmissionStats stats;
  RecordReader reader(records);
  const RecordTotals totals = totalsOf(records, LinePadding);
  ProgressScope shown(progress, ProgressStage::Sending, totals.records, totals.bytes);
  std::size_t started = 0;
  std::string line;
  bool newLine = true;
  while (!reader.atEnd()) {
    if (link.aborted()) break;
    if (newLine) {
      shown.advance(started++, static_cast<std::size_t>(stats.BytesSent));  // all before this one were taken
      line.assign(reader.nextLine());
      line.append(LinePadding, '\0');
      stats.BytesSent += static_cast<long>(line.size());
    }
    if (link.write(line) != line.size()) showLine(console, WriteErrorText);

    if (awaitAnswerLine(link, timeouts.answer)) {
      show(console, link.LastAnswer);
      newLine = holds(link.LastAnswer, '.');
      if (!newLine) showLine(console, ChecksumErrorText);
      continue;
    }
    if (holds(link.LastAnswer, '.')) {
      newLine = true;
      show(console, link.LastAnswer);
      continue;
    }
    showLine(console, TimeoutText);
    link.port().clear(true, true);
    link.Synchronise();
    ++stats.Reconnects;
    newLine = false;
  }
  return stats;
}

TransmissionStats TransmitByteByByte(IspLink& link, Console& console, std::string_view records,
                                     const TransmissionTimeouts& timeouts, Progress* progress) {
  TransmissionStats stats;
  RecordReader reader(records);
  const RecordTotals totals = totalsOf(records, 0);
  ProgressScope shown(progress, ProgressStage::Sending, totals.records, totals.bytes);
  std::size_t started = 0;
  std::string_view line;
  bool newLine = true;
  while (!reader.atEnd()) {
    if (link.aborted()) break;
    if (newLine) {
      shown.advance(started++, static_cast<std::size_t>(stats.BytesSent));  // all before this one were taken
      line = reader.nextLine();
      stats.BytesSent += static_cast<long>(line.size());
    }
    newLine = true;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (link.aborted()) break;
      link.write(line.substr(i, 1));
      if (awaitEcho(link, line.substr(i, 1), timeouts.echo)) {
        show(console, link.LastAnswer);
        continue;
      }
      show(console, "\r\n");
      link.Synchronise();
      show(console, "\r\n");
      ++stats.Reconnects;
      newLine = false;
      break;
    }
    // The boot loader's answer may have come along with the last echo, whole
    // or in part (on a fast line the "." often does, its line end not, and a
    // serial adapter hands bytes over in chunks): it is the beginning of the
    // answer line, which the line ends read after it end. A refused record
    // is so never taken as written, nor an accepted one as refused.
    const std::string begun = newLine ? behindEcho(link.LastAnswer, line.back()) : std::string();
    if (awaitAnswerLine(link, timeouts.answer, begun)) {
      show(console, std::string_view(link.LastAnswer).substr(begun.size()));
      if (holds(link.LastAnswer, '.')) {
        newLine = true;
        continue;
      }
      showLine(console, ChecksumErrorText);
      // Byte by byte a refused record waits for the user before it goes
      // again; not in a run told to end (SIGTERM, SIGHUP).
      (void)console.readLineUnlessEnding(link.stop());
      newLine = false;
      continue;
    }
    show(console, std::string_view(link.LastAnswer).substr(begun.size()));
    if (holds(link.LastAnswer, '.')) {
      newLine = true;
      continue;
    }
    showLine(console, MissedAnswerText);
    link.Synchronise();
    ++stats.Reconnects;
    newLine = false;
  }
  return stats;
}

std::string statisticsText(const TransmissionStats& stats, Millis elapsed) {
  char seconds[64];
  std::snprintf(seconds, sizeof seconds, "%.2f sec", static_cast<double>(elapsed.count()) / 1000.0);
  return "\r\nElapsed time : " + std::string(seconds) + "\nBytes send   : " + std::to_string(stats.BytesSent) +
         "\nReconnected  : " + std::to_string(stats.Reconnects) + "\r\n\n";
}

}  // namespace vestral
