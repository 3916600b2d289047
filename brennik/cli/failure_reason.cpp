#include "brennik/cli/failure_reason.h"

#include <array>
#include <utility>

#include "brennik/core/exit_codes.h"

namespace brennik::cli {
namespace {

using Rule = std::pair<std::string_view, std::string_view>;

// Log lines (by their start) and box texts that end an operation, with what
// they mean in plain words.
constexpr std::array<Rule, 16> Rules{{
    {"  Коды 0000/FFFF:",
     "no chip answered (every code read is 0000 or FFFF): the socket is probably empty or a pin makes no "
     "contact; seat the chip and try again"},
    {"  Чип не определен!",
     "the chip was not identified: none of the codes it answered is a Code in the chip table "
     "(--chip CODE chooses a record by hand)"},
    {"  Чип с кодом ", "--chip: the chip table has no record with that Code"},
    {"  Такой файл существует: ", "the file to save to exists already; a read never overwrites a file"},
    {"  Ошибка создания файла:", "the file to save to could not be created"},
    {"  Ошибка открытия файла:", "the file could not be opened"},
    {"  Алгоритм записи чипа не известен!", "the chip table gives this chip a tWrite that no write algorithm handles"},
    {"  Алгоритм для данного типа чипов не известен!!!",
     "the chip table gives this chip a Type or tWrite that no write algorithm handles"},
    {"  Алгоритм стирания", "the chip table gives this chip a Type or tErase that no erase algorithm handles"},
    {"  ВРЕМЯ ОЖИДАНИЯ окончания стирания не известно!!!", "this chip's Type cannot be erased by the programmer"},
    {"  Команду _WriteChip не принято!!!", "the programmer refused the write command"},
    {"  Чип рапортует \"Операция записи не успешна!\"", "the programmer reported the write as failed"},
    {"  Чип рапортует \"Операция чтения не успешна!\"", "the programmer reported the read as failed"},
    {"Команду _BurstRead не принято", "the programmer refused the read command"},
    {"Команду _EraseChip не принято", "the programmer refused the erase command"},
    {"Error Erase", "the programmer reported the erase as failed"},
}};

std::string countIn(std::string_view line, std::string_view prefix) {
  std::string_view rest = line.substr(prefix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  return std::string(rest.substr(0, digits));
}

}  // namespace

void FailureReason::append(std::string_view line) {
  shown_.append(line);
  if (line.starts_with("+++ ")) {
    onlyStartLine_ = true;
    return;
  }
  if (line.empty() || line.starts_with("--- ")) return;
  onlyStartLine_ = false;
  if (line == "  Размер файла больше размера чипа!") {
    fileProblem_ = "the file is larger than the chip: it must be exactly the chip's size";
  } else if (line == "  Размер файла меньше размера чипа!") {
    fileProblem_ = "the file is smaller than the chip: it must be exactly the chip's size";
  } else if (line.starts_with("  Файл не найден: ")) {
    fileProblem_ = "the file does not exist";
  } else if (line.ends_with("отменена пользователем!")) {
    // Nobody cancelled: the file given did not fit.
    reason_ = fileProblem_.empty() ? std::string("no file was given") : fileProblem_;
  } else if (line.ends_with(" ошибок(у/и)")) {
    reason_ = "verification failed: " + countIn(line, "  Чип имеет: ") +
              " bytes read back differ from the file (the report above says where)";
  } else if (line.ends_with(" не стертых байт(а)")) {
    reason_ = "the erase left " + countIn(line, "  Чип имеет: ") + " bytes that are not FFh";
  } else if (line.starts_with("  Чип отличается от файла в: ")) {
    reason_ = "the chip differs from the file in " + countIn(line, "  Чип отличается от файла в: ") +
              " bytes (the report above says where)";
  } else if (line.starts_with("  Операция прервана из-за ошибки: ")) {
    reason_ = "the operation ended on an error: " + std::string(line.substr(line.find(':') + 2));
  } else {
    noteBox(line);
  }
}

void FailureReason::noteBox(std::string_view text) {
  for (const auto& [start, meaning] : Rules) {
    if (!meaning.empty() && text.starts_with(start)) {
      reason_ = meaning;
      return;
    }
  }
}

std::string FailureReason::operationFailed() const {
  if (!reason_.empty()) return reason_;
  if (onlyStartLine_) return "the programmer refused the identify command";
  return "the operation reported a failure (see the lines above)";
}

std::string FailureReason::unavailable(Unavailable why) {
  switch (why) {
    case Unavailable::NotOnBus:
      return "no programmer was found on the USB bus (1992:1995, maker \"Zentravik\"): check the cable and "
             "brennik-cli --list; --emulate runs without one";
    case Unavailable::NoAccess:
      return "the programmer is there but this user may not open it: install the udev rule with the command "
             "above, then plug the programmer in again";
    case Unavailable::Busy:
      return "the programmer is held by another program (its USB interface is claimed): close that program "
             "and try again";
    case Unavailable::NotOpened: return "the programmer was found but would not open: unplug it and plug it in again";
  }
  return "the programmer could not be reached";
}

std::string FailureReason::runEnded(const ProgramEnd& end) {
  if (const auto* missing = dynamic_cast<const ProgrammerUnavailable*>(&end)) return unavailable(missing->why());
  const std::string_view what = end.what();
  switch (end.exitCode()) {
    case exit_code::UserEnded:
      return "a transfer with the programmer did not complete in time, and --wait-limit is used up";
    case exit_code::FileError: return "a block of the file could not be read or written whole";
    default: break;
  }
  if (what.starts_with("Ошибочный вызов CalcAddres!")) {
    return "the programmer cannot address a chip of the size the chip table gives";
  }
  if (what.starts_with("Размер чипа в базе")) return "the chip table gives this chip a Size text that is not known";
  return "ended by a fatal error: " + std::string(what);
}

}  // namespace brennik::cli
