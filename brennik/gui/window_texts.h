#pragma once
// The window's own texts (UTF-8). The operations' log lines live in the core.

namespace brennik::gui::text {

constexpr const char* Caption = "Программатор FLASH EPROM EEPROM на USB. Brennik для Linux";
constexpr const char* LogFirstLine = "Отладочная и диалоговая информация: ";

constexpr const char* Identify = "Определить чип";
constexpr const char* Read = "Читать";
constexpr const char* Erase = "Стереть";
constexpr const char* Write = "Записать";
constexpr const char* NotErase = "Не стирать";
constexpr const char* CheckClear = "Проверять чистоту";
constexpr const char* NotSave = "Не сохранять в файл";
// Compares the chip with a file; sits under the write group.
constexpr const char* Verify = "Проверить";
// The status line's way to the last operation's report.
constexpr const char* ReportButton = "Отчёт…";
// Opens the bytes of the last read or comparison in the hex view.
constexpr const char* ViewButton = "Просмотр";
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
constexpr const char* ChipTable = "Таблица чипов…";
constexpr const char* AddChipCaption = "Чип не определен";
constexpr const char* AddChipOffer =
    "Чип не определен!\nДобавить его в таблицу чипов? Код, прочитанный первым: %1";
constexpr const char* Verifying = "Проверка чипа…";
constexpr const char* CloseRefused = "Идёт операция с чипом: окно можно закрыть, когда она закончится.";

// Stopping the operation that runs: the status-bar button and the question
// a close asks while an operation runs.
constexpr const char* Stop = "Стоп";
constexpr const char* StopTip = "Остановить операцию с чипом";
constexpr const char* StopQuestionCaption = "Идёт операция";
constexpr const char* StopQuestion = "Идёт операция с чипом. Остановить её и закрыть окно?";
constexpr const char* Stopping = "Операция останавливается…";

}  // namespace brennik::gui::text
