/*
 * Passes each log line on to the shown log and keeps the reason behind the last failure it
 * recognizes. It then turns that reason, or a run's ProgramEnd, into one localized closing line.
 * append classifies lines by matching core log texts in the language in use; lines it does not
 * know go through noteBox and the Rules table, as do the console's error boxes. fileProblem_
 * remembers why a file was not taken, so a later cancel line can be explained by it. The
 * operationFailed and runEnded overloads put table and file-error context over the plain reason,
 * and fall through to the simpler overload when that context is absent.
 */
#include "brennik/cli/failure_reason.h"

#include <array>
#include <cerrno>
#include <initializer_list>
#include <string>

#include "brennik/core/exit_codes.h"
#include "brennik/core/image_file.h"
#include "brennik/core/log_texts.h"
#include "brennik/core/localized.h"
#include "brennik/platform/messages/system_error_text.h"

namespace brennik::cli {
namespace {

// Shared by the Rules entry and by operationFailed, which compares reason_ with this text to
// decide whether the file's errno belongs in the line.
constexpr Text NotCreated = Text("файл для сохранения не удалось создать");

// What to do when a new file could not be made, where the cause tells.
std::string creationRemedy(int error) {
  // Only these errno values have a remedy. Any other gives an empty suffix, so the line ends with
  // the system's message.
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS: return localized("; сохраните в папку, куда вам можно писать");
    case EISDIR: return localized("; это папка: назовите файл в ней");
    case ENOENT:
    case ENOTDIR: return localized("; такой папки нет: создайте её или назовите другую");
    default: return "";
  }
}

// A core text (log_texts.h) and what it means in plain words.
struct Rule {
  // The core's wording to look for in a line; meaning is stored as reason_ when it matches.
  Text text;
  Text meaning;
};

// Log lines and box texts that end an operation. Each is matched in the
// language in use, as the core wrote it: a text with %1 by its parts around
// the value, any other by its start.
constexpr std::array<Rule, 16> Rules{{
    {log_text::NoChipAnswered,
     Text("ни один чип не ответил (все прочитанные коды 0000 или FFFF): вероятно, панель пуста или вывод "
          "без контакта; вставьте чип и повторите")},
    {log_text::NotIdentified,
     Text("чип не определён: ни один из его кодов не является кодом (Code) таблицы чипов "
          "(--chip КОД выбирает запись вручную)")},
    {log_text::NoRecordForCode, Text("--chip: в таблице чипов нет записи с таким кодом")},
    {log_text::FileExists, Text("файл для сохранения уже существует; чтение никогда не перезаписывает файл")},
    {log_text::FileNotCreated, NotCreated},
    {log_text::FileNotOpened, Text("файл не удалось открыть")},
    {log_text::WriteAlgorithmUnknown,
     Text("таблица чипов задаёт этому чипу tWrite, которого не знает ни один алгоритм записи")},
    {log_text::TypeAlgorithmUnknown,
     Text("таблица чипов задаёт этому чипу Type или tWrite, которых не знает ни один алгоритм записи")},
    {log_text::EraseAlgorithmUnknown,
     Text("таблица чипов задаёт этому чипу Type или tErase, которых не знает ни один алгоритм стирания")},
    {log_text::EraseAlgorithmUnfit,
     Text("таблица чипов задаёт этому чипу Type или tErase, которых не знает ни один алгоритм стирания")},
    {log_text::EraseWaitUnknown, Text("чип этого типа (Type) программатор стереть не может")},
    {log_text::WriteCommandRefused, Text("программатор не принял команду записи")},
    {log_text::WriteReportedFailed, Text("программатор сообщил, что запись не удалась")},
    {log_text::ReadReportedFailed, Text("программатор сообщил, что чтение не удалось")},
    {log_text::ReadCommandRefused, Text("программатор не принял команду чтения")},
    {log_text::EraseCommandRefused, Text("программатор не принял команду стирания")},
}};

// A text with a %1 slot is matched through log_text::valueIn, which must find a value in the line.
// A text without one needs only to be the line's prefix, so details after it still match.
bool matches(std::string_view line, const Text& text) {
  if (std::string_view(static_cast<const char*>(text)).find("%1") != std::string_view::npos) {
    return log_text::valueIn(line, text).has_value();
  }
  return line.starts_with(static_cast<const char*>(text));
}

// `line` as one of `texts` (exactly, in the language in use).
bool isOneOf(std::string_view line, std::initializer_list<Text> texts) {
  for (const Text& text : texts) {
    // Exact equality, unlike matches: a cancel line with anything added to it is not taken as a
    // cancel.
    if (line == static_cast<const char*>(text)) return true;
  }
  return false;
}

// `line` begins as `pattern` does up to its first value.
bool startsAsPattern(std::string_view line, const Text& pattern) {
  const std::string_view text = static_cast<const char*>(pattern);
  // For a pattern "A %1 B" the prefix tested is "A ". A pattern without %1 gives npos, and
  // substr(0, npos) keeps the whole text, so the test becomes a plain prefix test.
  return line.starts_with(text.substr(0, text.find("%1")));
}

// Nothing is saved by a write that fails (the file is complete or absent):
// what helps depends on why.
std::string nothingSavedRemedy(int error) {
  // ENOSPC and EDQUOT point to disk space, EFBIG to the file-size limit, and every other errno to
  // saving elsewhere.
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return localized("ничего не сохранено: освободите место на этом диске или прочитайте снова в файл "
                       "в другом месте");
    case EFBIG:
      return localized("ничего не сохранено: ограничение размера файла (ulimit -f) или файловая система "
                       "малы для образа чипа: поднимите ограничение или прочитайте снова в файл в другом месте");
    default: return localized("ничего не сохранено: прочитайте снова в файл в другом месте");
  }
}

}  // namespace

// Every line reaches shown_ before it is classified, so the shown log is never filtered by what
// follows.
void FailureReason::append(std::string_view line) {
  shown_.append(line);
  // A "+++ " line opens an operation. onlyStartLine_ stays true until some other non-empty,
  // non-"--- " line arrives, and operationFailed reads that as the identify command not being
  // accepted.
  if (line.starts_with("+++ ")) {
    onlyStartLine_ = true;
    return;
  }
  // Empty lines and "--- " lines leave onlyStartLine_ as it was and set no reason.
  if (line.empty() || line.starts_with("--- ")) return;
  onlyStartLine_ = false;
  // The size lines must equal the core text exactly, with its two-space indent put in front.
  if (line == "  " + log_text::LargerFile.str()) {
    fileProblem_ = localized("файл больше чипа: его размер должен быть ровно размером чипа");
  } else if (line == "  " + log_text::SmallerFile.str()) {
    fileProblem_ = localized("файл меньше чипа: его размер должен быть ровно размером чипа");
  } else if (log_text::valueIn(line, log_text::FileNotFound)) {
    fileProblem_ = localized("файла не существует");
  } else if (log_text::valueIn(line, ImageRefusedLine)) {
    fileProblem_ = localized("файл образа не принят (где и почему — сказано в журнале); чип не тронут");
  } else if (isOneOf(line, {log_text::ReadCancelled, log_text::WriteCancelled, log_text::VerifyCancelled})) {
    // Nobody cancelled: the file given did not fit.
    reason_ = fileProblem_.empty() ? std::string(localized("файл не задан")) : fileProblem_;
    // True only when the cancel follows a larger-file or smaller-file line. A missing or refused
    // file leaves it false, and a cancel with no file problem at all gives the "file not given"
    // reason.
    sizeMismatch_ = fileProblem_ == localized("файл больше чипа: его размер должен быть ровно размером чипа") ||
                    fileProblem_ == localized("файл меньше чипа: его размер должен быть ровно размером чипа");
  } else if (const auto errors = log_text::valueIn(line, log_text::WriteErrors)) {
    reason_ = fill(localized("проверка не прошла: %1 байт, прочитанных обратно, отличаются от файла (где — "
                             "сказано в отчёте выше)"),
                   {*errors});
  } else if (startsAsPattern(line, log_text::NotBlank)) {
    reason_ = localized("чип не чист (строка выше называет первый байт, не равный FFh): сотрите его сначала "
                        "или пишите без --check-blank");
  } else if (const auto left = log_text::valueIn(line, log_text::NotErased)) {
    reason_ = fill(localized("после стирания остались байты, не равные FFh: %1"), {*left});
  } else if (const auto differing = log_text::valueIn(line, log_text::DiffersFromFile)) {
    reason_ = fill(localized("чип отличается от файла в %1 байтах (где — сказано в отчёте выше)"), {*differing});
  } else if (const auto error = log_text::valueIn(line, log_text::OperationError)) {
    reason_ = fill(localized("операция прервана из-за ошибки: %1"), {*error});
  } else {
    // A line that matches none of the texts above is tried against the same rules as an error box.
    noteBox(line);
  }
}

// The erase-failed text is checked first, by prefix and unlocalized. The Rules follow in order and
// the first match wins. Text that matches nothing leaves reason_ as it was, so the reason kept is
// the last one recognized.
void FailureReason::noteBox(std::string_view text) {
  // The programmer's own words, the same in every language.
  if (text.starts_with(log_text::EraseReportedFailed)) {
    reason_ = localized("программатор сообщил, что стирание не удалось");
    return;
  }
  for (const auto& [start, meaning] : Rules) {
    if (matches(text, start)) {
      reason_ = meaning.str();
      return;
    }
  }
}

// The order of preference is a recognized reason, then a run that only got as far as the start
// line, then the generic line.
std::string FailureReason::operationFailed() const {
  if (!reason_.empty()) return reason_;
  if (onlyStartLine_) return localized("программатор не принял команду определения чипа");
  return localized("операция сообщила о неудаче (см. строки выше)");
}


// A table that failed to open outranks everything else, since the rest of the run could not use
// it.
std::string FailureReason::runEnded(const ProgramEnd& end, const ExplainedChipTable& table, const std::string& filePath,
                                    int fileError) {
  // Under the table's fatal text: which table, and why.
  if (!table.failure().empty()) {
    return fill(localized("таблицу чипов «%1» нельзя использовать: %2"), {table.path(), table.failure()});
  }
  return runEnded(end, filePath, fileError);
}

std::string FailureReason::operationFailed(const ExplainedChipTable& table, const std::string& filePath,
                                           int fileError) const {
  // An empty table is checked before reason_. The file's errno is added only when it is nonzero
  // and reason_ is exactly the NotCreated text. For example, EACCES gives the path, the system's
  // text and the remedy of saving to a writable folder.
  if (table.wasEmpty()) return fill(localized("в таблице чипов «%1» нет ни одной записи"), {table.path()});
  if (fileError == 0 || reason_ != NotCreated.str()) return operationFailed();
  return fill(localized("%1: «%2»: %3%4"),
              {NotCreated.str(), filePath, messages::SystemErrorText(fileError), creationRemedy(fileError)});
}

std::string FailureReason::unavailable(Unavailable why) {
  switch (why) {
    case Unavailable::NotOnBus:
      return localized("программатор не найден на шине USB (1992:1995, производитель \"Zentravik\"): проверьте "
                       "кабель и brennik-cli --list; --emulate работает без программатора");
    case Unavailable::NoAccess:
      return localized("программатор подключён, но этому пользователю открывать его нельзя: установите правило "
                       "udev командой выше и подключите программатор заново");
    case Unavailable::Busy:
      return localized("программатор занят другой программой (его интерфейс USB захвачен): закройте ту "
                       "программу и повторите");
    case Unavailable::NotOpened:
      return localized("программатор найден, но не открылся: отключите его и подключите снова");
  }
  // Reached only for a value outside the four cases.
  return localized("программатор недоступен");
}

std::string FailureReason::runEnded(const ProgramEnd& end, const std::string& path, int error) {
  // The path and errno are named only when the run ended with FileError and an errno was given.
  // Otherwise the plain overload decides.
  if (end.exitCode() != exit_code::FileError || error == 0) return runEnded(end);
  // The system's words in the language of the rest of the line.
  return fill(localized("не удалось записать «%1»: %2; %3"),
              {path, messages::SystemErrorText(error), nothingSavedRemedy(error)});
}

std::string FailureReason::runEnded(const ProgramEnd& end) {
  // An unavailable programmer is recognized by its type before the exit code is looked at.
  if (const auto* missing = dynamic_cast<const ProgrammerUnavailable*>(&end)) return unavailable(missing->why());
  const std::string_view what = end.what();
  switch (end.exitCode()) {
    case exit_code::UserEnded:
      return localized("обмен с программатором не завершился вовремя, а --wait-limit исчерпан");
    case exit_code::FileError: return localized("блок файла не удалось прочитать или записать целиком");
    default: break;
  }
  // The remaining texts are recognized in what(). Anything unrecognized is shown as what() itself,
  // behind a fatal-error prefix.
  if (log_text::valueIn(what, log_text::BadAddressCall)) {
    return localized("программатор не может адресовать чип того размера, который задаёт таблица чипов");
  }
  if (what.starts_with(static_cast<const char*>(log_text::SizeTextError))) {
    return localized("таблица чипов задаёт этому чипу неизвестный текст размера (Size)");
  }
  return fill(localized("работа завершена из-за критической ошибки: %1"), {what});
}

}  // namespace brennik::cli
