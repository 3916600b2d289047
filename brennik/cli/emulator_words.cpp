/*
 * Turns the programmer emulator's two kinds of refusal, an option that is missing or does not fit
 * and a setup error, into localized lines for brennik-cli's messages. Each switch maps one enum
 * value to one text, and a value the switch does not handle falls back to the emulator's own text.
 */
#include "brennik/cli/emulator_words.h"

#include "brennik/core/localized.h"

namespace brennik::cli {

// Most problems name their option inside a fixed wording. Only NeedsWholeNumber and NeedsEntryEach
// fill in the option the issue carries.
std::string EmulatorOptionText(const programmer_emu::OptionIssue& issue) {
  using Problem = programmer_emu::OptionProblem;
  switch (issue.problem) {
    case Problem::NeedsTranscript: return localized("--emulate-replay: нужен файл записи обмена");
    case Problem::NeedsCode: return localized("--emulate-chip: нужен код чипа");
    case Problem::NeedsFile: return localized("--emulate-image: нужен файл");
    case Problem::NeedsPlan: return localized("--emulate-faults: нужен план, например \"seed=1 stall@2:0\"");
    case Problem::NeedsCount: return localized("--emulate-count: нужно число от 1 до 64");
    case Problem::NeedsWholeNumber: return fill(localized("%1: нужно целое число"), {issue.option});
    case Problem::PersistNeedsImage:
      return localized("--emulate-persist: нужен --emulate-image ФАЙЛ (в нём хранится чип)");
    case Problem::PersistNeedsEachImage:
      return localized("--emulate-persist: нужен элемент --emulate-image для каждого эмулируемого программатора");
    case Problem::PersistNeedsImageList:
      return localized("--emulate-persist с несколькими программаторами: нужен свой --emulate-image ФАЙЛ для "
                       "каждого (список через запятую)");
    case Problem::NeedsEntryEach:
      // issue.count fills %2, so a count of 3 ends the line with "(3)" after the option's name.
      return fill(localized("%1: нужно по одному элементу для каждого из эмулируемых программаторов (%2)"),
                  {issue.option, std::to_string(issue.count)});
    case Problem::None: break;
  }
  // None, and any value outside the cases, returns the emulator's own error text as given.
  return issue.error;
}

std::string EmulationErrorText(const programmer_emu::EmulationError& error) {
  using Kind = programmer_emu::EmulationError::Kind;
  switch (error.kind()) {
    case Kind::EmptyTable: return localized("таблица чипов пуста");
    case Kind::SizeUnsupported:
      return fill(localized("эмулятор держит только чипы от 8 КБ до 512 КБ; %1 не из них"), {error.value()});
    case Kind::NoSuchChip: return fill(localized("чипа с кодом %1 в таблице чипов нет"), {error.value()});
    case Kind::BadChipCode: return localized("--emulate-chip: нужны четыре шестнадцатеричные цифры, например 0120");
    case Kind::ImageUnreadable: return fill(localized("не удалось прочитать %1"), {error.value()});
    case Kind::ImageTooLarge: return fill(localized("%1 больше эмулируемого чипа"), {error.value()});
    case Kind::NoChipToModel:
      return localized("в таблице чипов нет чипа от 8 КБ до 512 КБ, а эмулятор держит только такие");
  }
  // A kind outside the switch falls back to the exception's what() text.
  return error.what();
}

}  // namespace brennik::cli
