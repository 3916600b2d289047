#pragma once
// The window's own texts, written in Russian and shown in the user's language
// (see brennik/core/localized.h). The operations' log lines live in the core.
#include <QString>

#include "brennik/core/localized.h"

namespace brennik::gui {

// A text of the window in the user's language, for Qt.
inline QString qtext(Text text) { return QString::fromUtf8(static_cast<const char*>(text)); }
inline QString qtext(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace brennik::gui

namespace brennik::gui::text {

constexpr Text Caption = Text("Программатор FLASH EPROM EEPROM на USB. Brennik для Linux");
constexpr Text LogFirstLine = Text("Отладочная и диалоговая информация: ");

// Captions of the main window's controls. "&" marks the mnemonic (Alt and the
// underlined letter); the text shown is the caption without it.
constexpr Text Identify = Text("&Определить чип");
constexpr Text Read = Text("&Читать");
constexpr Text Erase = Text("&Стереть");
constexpr Text Write = Text("&Записать");
constexpr Text NotErase = Text("&Не стирать");
constexpr Text CheckClear = Text("Проверять ч&истоту");
constexpr Text NotSave = Text("Не со&хранять в файл");
// Compares the chip with a file; sits under the write group.
constexpr Text Verify = Text("&Проверить");
// The status line's way to the last operation's report.
constexpr Text ReportButton = Text("Отч&ёт…");
// Opens the bytes of the last read or comparison in the hex view.
constexpr Text ViewButton = Text("Просмот&р");
constexpr Text ViewTitle = Text("Просмотр");
constexpr Text ViewAgainstFileTitle = Text("Просмотр: чип и файл");

// The transfer-failure dialog.
constexpr Text FailureCaption = Text("Критическая ошибка");
constexpr Text WaitAgain = Text("Подождать");
constexpr Text EndProgram = Text("Завершить");

// The start-up box without a programmer: the way on without one, and what
// it says in place of the terminal's advice.
constexpr Text WorkWithEmulator = Text("Работать с эмулятором");
constexpr Text NotOnBusWindowDetail = Text(
    "Программатор (USB 1992:1995, изготовитель \"Zentravik\") не найден среди устройств USB.\n"
    "Проверьте кабель и питание и нажмите «Повторить». Без программатора окно можно опробовать на "
    "эмуляторе: «Работать с эмулятором».");
// Under the question about a file of another size than the chip.
constexpr Text FileSizeDetail = Text(
    "Файл: %1 байт, чип: %2 байт.\nOK — выбрать другой файл; Отмена — отказаться от операции.");

// Message boxes.
constexpr Text ErrorCaption = Text("Ошибка");
constexpr Text FatalClosing = Text("Программа будет аварийно завершена.");
// FatalError's separator: a line feed, then a carriage return, in that order.
constexpr const char* FatalSeparator = "\n\r";

// The status line while an operation runs.
constexpr Text Identifying = Text("Определение чипа…");
constexpr Text Reading = Text("Чтение чипа…");
constexpr Text Erasing = Text("Стирание чипа…");
constexpr Text Writing = Text("Запись чипа…");
// The chip table window and the offer to add an unknown chip.
constexpr Text ChipTable = Text("Таблица чипо&в…");
constexpr Text AddChipCaption = Text("Чип не определен");
constexpr Text AddChipOffer = Text(
    "Чип не определен!\nДобавить его в таблицу чипов? Код, прочитанный первым: %1");
constexpr Text Verifying = Text("Проверка чипа…");
// Why the emulated programmer could not be set up (--emulate options); %1 is
// the chip code or the image's file name.
constexpr Text EmulatedTableEmpty = Text("Эмулятор: таблица чипов пуста.");
constexpr Text EmulatedSizeUnsupported = Text("Эмулятор держит чипы от 8 до 512 Кбайт; чип %1 не из них.");
constexpr Text EmulatedNoSuchChip = Text("Эмулятор: в таблице чипов нет чипа с кодом %1.");
constexpr Text EmulatedBadChipCode = Text("Эмулятор: код чипа «%1» должен состоять из четырёх шестнадцатеричных цифр, например 0120.");
constexpr Text EmulatedImageUnreadable = Text("Эмулятор: не удалось прочитать файл %1.");
constexpr Text EmulatedImageTooLarge = Text("Эмулятор: файл %1 больше эмулируемого чипа.");
constexpr Text EmulatedNoChipToModel = Text("Эмулятор: в таблице чипов нет чипа от 8 до 512 Кбайт.");
// The log's first line with --emulate: %1 the chip's name, %2 its Code, %3 its size in KB.
constexpr Text EmulatorInUse = Text("Эмулятор программатора: в панели %1 (код %2, %3 КБ).");
constexpr Text CloseRefused = Text("Идёт операция с чипом: окно можно закрыть, когда она закончится.");

// Stopping the operation that runs: the status-bar button and the question
// a close asks while an operation runs.
constexpr Text Stop = Text("С&топ");
constexpr Text StopTip = Text("Остановить операцию с чипом");
constexpr Text StopQuestionCaption = Text("Идёт операция");
constexpr Text StopQuestion = Text("Идёт операция с чипом. Остановить её и закрыть окно?");
constexpr Text Stopping = Text("Операция останавливается…");

// The view of a read that did not finish: what it holds of the chip.
constexpr Text ViewPartialTitle = Text("Просмотр (неполный: %1 из %2 байт)");
constexpr Text ViewPartialLine = Text("Считано не всё: %1 из %2 байт. Байты дальше не показаны.");
constexpr Text SavePartialCaption = Text("Неполный образ");
constexpr Text SavePartialQuestion = Text(
    "Образ неполный: в нём %1 из %2 байт чипа.\nСохранить его всё равно?");

// The status line between operations.
constexpr Text ChipTableLine = Text("Таблица чипов: %1");
// The short summary of the last report; the whole is behind "Отчёт…".
constexpr Text SummarySums = Text("сумма %1h, CRC-32 %2");
constexpr Text SummaryDiffer = Text("Отличий %1: %2–%3");

// The report dialog.
constexpr Text ReportCaption = Text("Отчёт об операции");
constexpr Text ReportClose = Text("Закрыть");
constexpr Text ReportChip = Text("Чип: %1 (%2), %3 байт");
constexpr Text ReportSum16 = Text("Сумма байтов (16 бит): %1h");
constexpr const char* ReportCrc32 = "CRC-32: %1";
constexpr const char* ReportSha256 = "SHA-256: %1";
constexpr Text ReportDiffer = Text("Отличаются %1 байт(а): первый по адресу %2, последний по адресу %3");
// One difference: a verify compares the chip with a file, a write's check
// compares what was written with what was read back.
constexpr Text ReportByteVerify = Text("  %1: в файле %2, в чипе %3");
constexpr Text ReportByteWrite = Text("  %1: записано %2, прочитано %3");
constexpr Text ReportMore = Text("  … и ещё %1");
constexpr Text ReportNotProgrammedVerify = Text("Не запрограммированы: %1 бит (в чипе 1, в файле 0)");
constexpr Text ReportNotProgrammedWrite = Text("Не запрограммированы: %1 бит (прочитана 1, записан 0)");
constexpr Text ReportNotErasedVerify = Text("Не стёрты: %1 бит (в чипе 0, в файле 1)");
constexpr Text ReportNotErasedWrite = Text("Не стёрты: %1 бит (прочитан 0, записана 1)");
constexpr Text ReportWantsErase = Text(" — чип нужно стереть");

}  // namespace brennik::gui::text

namespace brennik::gui::text::record {

constexpr Text Caption = Text("Чип в таблице");
// Field labels: the Russian name, then the table's own field name.
constexpr Text Code = Text("&Код (Code):");
constexpr Text Name = Text("&Название (Name):");
constexpr Text Size = Text("&Объем (Size):");
constexpr Text TErase = Text("&Стирание (tErase):");
constexpr Text TWrite = Text("&Запись (tWrite):");
constexpr Text Type = Text("&Тип (Type):");
// The chip table window's column headers.
constexpr Text CodeHeader = Text("Код");
constexpr Text NameHeader = Text("Название");
constexpr Text SizeHeader = Text("Объем");
constexpr Text TEraseHeader = Text("Стирание");
constexpr Text TWriteHeader = Text("Запись");
constexpr Text TypeHeader = Text("Тип");
// The hints of the fields.
constexpr Text CodeHint = Text("Первый и второй байт кода чипа: четыре 16-ричные цифры, например 1F5D");
constexpr Text NameHint = Text("Название чипа, как его покажет журнал");
constexpr Text SizeHint = Text("Объем в битах: 64K = 8 КБ … 8M = 1 МБ");
constexpr Text TEraseHint = Text("Как стирать чип; число 0–255");
constexpr Text TWriteHint = Text("Как записывать чип типа 00FF; число 0–255");
constexpr Text TypeHint = Text("Тип чипа: какие команды стирания и записи ему подходят; 0000–FFFF");
constexpr Text NumberHint = Text("Число: десятичное, $1F или 0x1F");
// The number fields' placeholder; NumberHint is their tooltip.
constexpr Text NumberPlaceholder = Text("число");
constexpr Text Other = Text("другой…");

// The documented codes, named by what they do.
constexpr Text TErase0 = Text("0 — не стирается");
constexpr Text TErase4 = Text("4 — стирание, алгоритм 4");
constexpr Text TErase5 = Text("5 — стирание, алгоритм 5");
constexpr Text TErase132 = Text("132 — алгоритм 4 с флагом 10h");
constexpr Text TErase133 = Text("133 — алгоритм 5 с флагом 10h");
constexpr Text TWrite0 = Text("0 — не нужен (тип FC00, FD00, FE00)");
constexpr Text TWrite1 = Text("1 — стереть, затем записать (алгоритм 1)");
constexpr Text TWrite2 = Text("2 — записать без стирания (алгоритм 2)");
constexpr Text TWrite3 = Text("3 — стереть, затем записать (алгоритм 3)");
constexpr Text TWrite4 = Text("4 — записать без стирания (алгоритм 4)");
constexpr Text TWrite129 = Text("129 — как 1, с флагом 10h");
constexpr Text TWrite130 = Text("130 — как 2, с флагом 10h");
constexpr Text TWrite131 = Text("131 — как 3, с флагом 10h");
constexpr Text TWrite132 = Text("132 — как 4, с флагом 10h");
constexpr Text Type00FF = Text("00FF — EPROM и флэш, побайтная запись");
constexpr Text TypeFC00 = Text("FC00 — флэш, запись страницами, стирается (256K, 512K)");
constexpr Text TypeFD00 = Text("FD00 — EEPROM, медленные импульсы, не стирается");
constexpr Text TypeFE00 = Text("FE00 — флэш, запись страницами, не стирается");

// Why a record is refused.
constexpr Text CodeNotHex = Text("Код «%1» — не четыре 16-ричные цифры.");
constexpr Text NameEmpty = Text("Название не задано.");
constexpr Text SizeUnknown = Text("Объем «%1» — не один из 64K 128K 256K 512K 1M 2M 4M 8M.");
constexpr Text NumberOutOfRange = Text("%1 «%2» — не число от 0 до %3 (десятичное, $1F или 0x1F).");
constexpr Text CodeTaken = Text("Код %1 уже есть в таблице (%2).");
constexpr Text CodeTwice = Text("Код %1 указан дважды.");
constexpr Text TooLong = Text("%1 «%2» длиннее поля таблицы (%3 знаков).");
constexpr Text Unstorable = Text("%1 «%2»: в нём знак, который таблица не может сохранить.");
constexpr Text ControlCharacter = Text("%1 «%2»: в нём управляющий знак (%3); название — одна строка печатных знаков.");

}  // namespace brennik::gui::text::record
