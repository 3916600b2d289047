#pragma once
// The window's own texts (UTF-8). The operations' log lines live in the core.

namespace brennik::gui::text {

constexpr const char* Caption = "Программатор FLASH EPROM EEPROM на USB. Brennik для Linux";
constexpr const char* LogFirstLine = "Отладочная и диалоговая информация: ";

// Captions of the main window's controls. "&" marks the mnemonic (Alt and the
// underlined letter); the text shown is the caption without it.
constexpr const char* Identify = "&Определить чип";
constexpr const char* Read = "&Читать";
constexpr const char* Erase = "&Стереть";
constexpr const char* Write = "&Записать";
constexpr const char* NotErase = "&Не стирать";
constexpr const char* CheckClear = "Проверять ч&истоту";
constexpr const char* NotSave = "Не со&хранять в файл";
// Compares the chip with a file; sits under the write group.
constexpr const char* Verify = "&Проверить";
// The status line's way to the last operation's report.
constexpr const char* ReportButton = "Отч&ёт…";
// Opens the bytes of the last read or comparison in the hex view.
constexpr const char* ViewButton = "Просмот&р";
constexpr const char* ViewTitle = "Просмотр";
constexpr const char* ViewAgainstFileTitle = "Просмотр: чип и файл";

// The transfer-failure dialog.
constexpr const char* FailureCaption = "Критическая ошибка";
constexpr const char* WaitAgain = "Подождать";
constexpr const char* EndProgram = "Завершить";

// Message boxes.
constexpr const char* ErrorCaption = "Ошибка";
constexpr const char* FatalClosing = "Программа будет аварийно завершена.";
// FatalError's separator: a line feed, then a carriage return, in that order.
constexpr const char* FatalSeparator = "\n\r";

// The status line while an operation runs.
constexpr const char* Identifying = "Определение чипа…";
constexpr const char* Reading = "Чтение чипа…";
constexpr const char* Erasing = "Стирание чипа…";
constexpr const char* Writing = "Запись чипа…";
// The chip table window and the offer to add an unknown chip.
constexpr const char* ChipTable = "Таблица чипо&в…";
constexpr const char* AddChipCaption = "Чип не определен";
constexpr const char* AddChipOffer =
    "Чип не определен!\nДобавить его в таблицу чипов? Код, прочитанный первым: %1";
constexpr const char* Verifying = "Проверка чипа…";
// Why the emulated programmer could not be set up (--emulate options); %1 is
// the chip code or the image's file name.
constexpr const char* EmulatedTableEmpty = "Эмулятор: таблица чипов пуста.";
constexpr const char* EmulatedSizeUnsupported = "Эмулятор держит чипы от 8 до 512 Кбайт; чип %1 не из них.";
constexpr const char* EmulatedNoSuchChip = "Эмулятор: в таблице чипов нет чипа с кодом %1.";
constexpr const char* EmulatedBadChipCode = "Эмулятор: код чипа «%1» должен состоять из четырёх шестнадцатеричных цифр, например 0120.";
constexpr const char* EmulatedImageUnreadable = "Эмулятор: не удалось прочитать файл %1.";
constexpr const char* EmulatedImageTooLarge = "Эмулятор: файл %1 больше эмулируемого чипа.";
constexpr const char* CloseRefused = "Идёт операция с чипом: окно можно закрыть, когда она закончится.";

// Stopping the operation that runs: the status-bar button and the question
// a close asks while an operation runs.
constexpr const char* Stop = "С&топ";
constexpr const char* StopTip = "Остановить операцию с чипом";
constexpr const char* StopQuestionCaption = "Идёт операция";
constexpr const char* StopQuestion = "Идёт операция с чипом. Остановить её и закрыть окно?";
constexpr const char* Stopping = "Операция останавливается…";

// The view of a read that did not finish: what it holds of the chip.
constexpr const char* ViewPartialTitle = "Просмотр (неполный: %1 из %2 байт)";
constexpr const char* ViewPartialLine = "Считано не всё: %1 из %2 байт. Байты дальше не показаны.";
constexpr const char* SavePartialCaption = "Неполный образ";
constexpr const char* SavePartialQuestion =
    "Образ неполный: в нём %1 из %2 байт чипа.\nСохранить его всё равно?";

// The status line between operations.
constexpr const char* ChipTableLine = "Таблица чипов: %1";
// The short summary of the last report; the whole is behind "Отчёт…".
constexpr const char* SummarySums = "сумма %1h, CRC-32 %2";
constexpr const char* SummaryDiffer = "Отличий %1: %2–%3";

// The report dialog.
constexpr const char* ReportCaption = "Отчёт об операции";
constexpr const char* ReportClose = "Закрыть";
constexpr const char* ReportChip = "Чип: %1 (%2), %3 байт";
constexpr const char* ReportSum16 = "Сумма байтов (16 бит): %1h";
constexpr const char* ReportCrc32 = "CRC-32: %1";
constexpr const char* ReportSha256 = "SHA-256: %1";
constexpr const char* ReportDiffer = "Отличаются %1 байт(а): первый по адресу %2, последний по адресу %3";
// One difference: a verify compares the chip with a file, a write's check
// compares what was written with what was read back.
constexpr const char* ReportByteVerify = "  %1: в файле %2, в чипе %3";
constexpr const char* ReportByteWrite = "  %1: записано %2, прочитано %3";
constexpr const char* ReportMore = "  … и ещё %1";
constexpr const char* ReportNotProgrammedVerify = "Не запрограммированы: %1 бит (в чипе 1, в файле 0)";
constexpr const char* ReportNotProgrammedWrite = "Не запрограммированы: %1 бит (прочитана 1, записан 0)";
constexpr const char* ReportNotErasedVerify = "Не стёрты: %1 бит (в чипе 0, в файле 1)";
constexpr const char* ReportNotErasedWrite = "Не стёрты: %1 бит (прочитан 0, записана 1)";
constexpr const char* ReportWantsErase = " — чип нужно стереть";

}  // namespace brennik::gui::text

namespace brennik::gui::text::record {

constexpr const char* Caption = "Чип в таблице";
// Field labels: the Russian name, then the table's own field name.
constexpr const char* Code = "&Код (Code):";
constexpr const char* Name = "&Название (Name):";
constexpr const char* Size = "&Объем (Size):";
constexpr const char* TErase = "&Стирание (tErase):";
constexpr const char* TWrite = "&Запись (tWrite):";
constexpr const char* Type = "&Тип (Type):";
// The hints of the fields.
constexpr const char* CodeHint = "Первый и второй байт кода чипа: четыре 16-ричные цифры, например 1F5D";
constexpr const char* NameHint = "Название чипа, как его покажет журнал";
constexpr const char* SizeHint = "Объем в битах: 64K = 8 КБ … 8M = 1 МБ";
constexpr const char* TEraseHint = "Как стирать чип; число 0–255";
constexpr const char* TWriteHint = "Как записывать чип типа 00FF; число 0–255";
constexpr const char* TypeHint = "Тип чипа: какие команды стирания и записи ему подходят; 0000–FFFF";
constexpr const char* NumberHint = "Число: десятичное, $1F или 0x1F";
constexpr const char* Other = "другой…";

// The documented codes, named by what they do.
constexpr const char* TErase0 = "0 — не стирается";
constexpr const char* TErase4 = "4 — стирание, алгоритм 4";
constexpr const char* TErase5 = "5 — стирание, алгоритм 5";
constexpr const char* TErase132 = "132 — алгоритм 4 с флагом 10h";
constexpr const char* TErase133 = "133 — алгоритм 5 с флагом 10h";
constexpr const char* TWrite0 = "0 — не нужен (тип FC00, FD00, FE00)";
constexpr const char* TWrite1 = "1 — стереть, затем записать (алгоритм 1)";
constexpr const char* TWrite2 = "2 — записать без стирания (алгоритм 2)";
constexpr const char* TWrite3 = "3 — стереть, затем записать (алгоритм 3)";
constexpr const char* TWrite4 = "4 — записать без стирания (алгоритм 4)";
constexpr const char* TWrite129 = "129 — как 1, с флагом 10h";
constexpr const char* TWrite130 = "130 — как 2, с флагом 10h";
constexpr const char* TWrite131 = "131 — как 3, с флагом 10h";
constexpr const char* TWrite132 = "132 — как 4, с флагом 10h";
constexpr const char* Type00FF = "00FF — EPROM и флэш, побайтная запись";
constexpr const char* TypeFC00 = "FC00 — флэш, запись страницами, стирается (256K, 512K)";
constexpr const char* TypeFD00 = "FD00 — EEPROM, медленные импульсы, не стирается";
constexpr const char* TypeFE00 = "FE00 — флэш, запись страницами, не стирается";

// Why a record is refused.
constexpr const char* CodeNotHex = "Код «%1» — не четыре 16-ричные цифры.";
constexpr const char* NameEmpty = "Название не задано.";
constexpr const char* SizeUnknown = "Объем «%1» — не один из 64K 128K 256K 512K 1M 2M 4M 8M.";
constexpr const char* NumberOutOfRange = "%1 «%2» — не число от 0 до %3 (десятичное, $1F или 0x1F).";
constexpr const char* CodeTaken = "Код %1 уже есть в таблице (%2).";
constexpr const char* CodeTwice = "Код %1 указан дважды.";
constexpr const char* TooLong = "%1 «%2» длиннее поля таблицы (%3 знаков).";
constexpr const char* Unstorable = "%1 «%2»: в нём знак, который таблица не может сохранить.";
constexpr const char* ControlCharacter = "%1 «%2»: в нём управляющий знак (%3); название — одна строка печатных знаков.";

}  // namespace brennik::gui::text::record
