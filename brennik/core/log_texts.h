#pragma once
// The core's log lines and box texts that front ends recognise (brennik-cli
// names the reason of a failure from them). Kept here so that the line is
// written and matched from one text: both sides then follow the language in
// use. A pattern's %1 is the value the line carries.
#include <optional>
#include <string>
#include <string_view>

#include "brennik/core/localized.h"

namespace brennik::log_text {

// Identification.
inline constexpr Text NotIdentified = Text("  Чип не определен!");
inline constexpr Text NoChipAnswered =
    Text("  Коды 0000/FFFF: вероятно, в панели нет микросхемы или плохой контакт.");
inline constexpr Text NoRecordForCode = Text("  Чип с кодом %1 в таблице не найден!");

// The user's files.
inline constexpr Text FileExists = Text("  Такой файл существует: \"%1\"!");
inline constexpr Text FileNotCreated = Text("  Ошибка создания файла:\"%1\"");
inline constexpr Text FileNotOpened = Text("  Ошибка открытия файла:\"%1\"!");
inline constexpr Text FileNotFound = Text("  Файл не найден: \"%1\"!");
// A box text; the log line is the same after two blanks.
inline constexpr Text LargerFile = Text("Размер файла больше размера чипа!");
inline constexpr Text SmallerFile = Text("Размер файла меньше размера чипа!");
inline constexpr Text ReadCancelled = Text("  Операция чтения отменена пользователем!");
inline constexpr Text WriteCancelled = Text("  Операция записи отменена пользователем!");
inline constexpr Text VerifyCancelled = Text("  Операция проверки отменена пользователем!");

// Algorithms the chip table asks for.
inline constexpr Text WriteAlgorithmUnknown = Text("  Алгоритм записи чипа не известен!");
inline constexpr Text TypeAlgorithmUnknown = Text("  Алгоритм для данного типа чипов не известен!!!");
inline constexpr Text EraseAlgorithmUnknown = Text("  Алгоритм стирания чипа не известен!");
inline constexpr Text EraseAlgorithmUnfit = Text("  Алгоритм стирания не подходит под известные!");
inline constexpr Text EraseWaitUnknown = Text("  ВРЕМЯ ОЖИДАНИЯ окончания стирания не известно!!!");

// What the programmer answered.
inline constexpr Text WriteCommandRefused = Text("  Команду _WriteChip не принято!!!");
inline constexpr Text WriteReportedFailed = Text("  Чип рапортует \"Операция записи не успешна!\" ");
inline constexpr Text ReadReportedFailed = Text("  Чип рапортует \"Операция чтения не успешна!\" ");
inline constexpr Text ReadCommandRefused = Text("Команду _BurstRead не принято");   // a box
inline constexpr Text EraseCommandRefused = Text("Команду _EraseChip не принято");  // a box
inline constexpr const char* EraseReportedFailed = "Error Erase";                   // a box, the same in every language

// Outcomes with a count.
inline constexpr Text WriteErrors = Text("  Чип имеет: %1 ошибок(у/и)");
inline constexpr Text NotErased = Text("  Чип имеет: %1 не стертых байт(а)");
inline constexpr Text DiffersFromFile = Text("  Чип отличается от файла в: %1 байт(ах).");
// The blank check before a write without erase: the first byte that is not FFh
// (%1 its address, %2 its value, both hex).
inline constexpr Text NotBlank = Text("  Чип не чист: по адресу %1h байт %2h, а не FFh. Запись не начата.");

// An operation ended by an error that is not the programmer's.
inline constexpr Text OperationError = Text("  Операция прервана из-за ошибки: %1");
// Fatal errors (the text the run ends with).
inline constexpr Text BadAddressCall = Text("Ошибочный вызов CalcAddres! inps= %1");
inline constexpr Text SizeTextError = Text("Размер чипа в базе chips.db указан не верно!");

// The %1 of `line` when `line` is `pattern` (in the language in use) with a
// value in place of %1; nullopt when it is not.
inline std::optional<std::string_view> valueIn(std::string_view line, const Text& pattern) {
  const std::string_view text = static_cast<const char*>(pattern);
  const auto at = text.find("%1");
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view before = text.substr(0, at);
  const std::string_view after = text.substr(at + 2);
  if (line.size() < before.size() + after.size() || !line.starts_with(before) || !line.ends_with(after)) {
    return std::nullopt;
  }
  return line.substr(before.size(), line.size() - before.size() - after.size());
}

}  // namespace brennik::log_text
