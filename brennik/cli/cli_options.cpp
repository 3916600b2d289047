/*
 * Parses brennik-cli's arguments into Options in two passes. A loop over the arguments takes the
 * options and collects the other words; each option's value is either attached with = or the next
 * argument, and every option is first offered to the emulator's own parser. Then the first word
 * picks the command and its file, and the combinations of options and command are checked. Every
 * refusal is a UsageError with a localized message, and an unknown name gets the closest known one
 * as a suggestion. Once "chips" is the first word, everything after it belongs to
 * ParseChipsCommand, so the option loop stops there.
 */
#include "brennik/cli/cli_options.h"
#include "brennik/cli/emulator_words.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>
#include <utility>

#include "common/closest_name.h"
#include "brennik/core/chip_records.h"
#include "common/whole_number.h"


namespace brennik::cli {

// Written by hand, so it is kept in step with OptionNames and the parser's branches by hand as
// well.
const Text UsageText = Text(
    "Запуск: brennik-cli [параметры] identify | read [ФАЙЛ] | erase | write ФАЙЛ [--no-erase] [--check-blank]\n"
    "        brennik-cli [параметры] verify ФАЙЛ\n"
    "        brennik-cli [--chips ПУТЬ] chips list | add | remove | export | import ...\n"
    "\n"
    "  identify           определить чип в панели\n"
    "  read [ФАЙЛ]        прочитать чип; с ФАЙЛОМ сохранить его туда (никогда не перезаписывает)\n"
    "  erase              стереть чип и проверить, что он чист\n"
    "  write ФАЙЛ         записать ФАЙЛ (ровно размером с чип) и проверить запись\n"
    "    --no-erase       не стирать перед записью, даже если чип этого требует\n"
    "    --check-blank    если запись не стирает чип сначала, проверить, что он чист (весь FFh),\n"
    "                     и ничего не записывать, если это не так\n"
    "  verify ФАЙЛ        сравнить чип с ФАЙЛОМ (ровно размером с чип); код 5, если они различаются\n"
    "                     (в файле HEX или S-record могут быть пропуски: они считаются FFh)\n"
    "  chips list [ТЕКСТ] показать таблицу чипов (записи, чей Code или Name содержит ТЕКСТ)\n"
    "  chips add CODE NAME SIZE TERASE TWRITE TYPE\n"
    "                     добавить чип (SIZE 64K 128K 256K 512K 1M 2M 4M 8M; числа десятичные,\n"
    "                     $hex или 0xhex)\n"
    "  chips remove CODE  удалить чип с этим кодом (Code)\n"
    "  chips export ФАЙЛ.csv           записать таблицу в CSV (никогда не перезаписывает)\n"
    "  chips import ФАЙЛ.csv [--replace]  добавить новые коды из CSV или заменить все записи\n"
    "                     (изменение сохраняет старую таблицу как chips.db.bak; программатор не нужен)\n"
    "\n"
    "Параметры (--параметр=ЗНАЧЕНИЕ равносилен --параметр ЗНАЧЕНИЕ):\n"
    "  --chips ПУТЬ       таблица чипов (по умолчанию: chips.db в рабочей папке, иначе\n"
    "                     $XDG_DATA_HOME/brennik/chips.db, иначе установленный образец)\n"
    "  --chip CODE        взять запись таблицы с кодом CODE (четыре шестнадцатеричные цифры) вместо\n"
    "                     кода самого чипа, для чипа, который не отвечает кодом или отвечает неверным\n"
    "  --report ФАЙЛ      записать отчёт о работе в формате JSON в ФАЙЛ\n"
    "  --format bin|ihex|srec  формат файла образа (по умолчанию: по расширению, .hex .ihx\n"
    "                     .s19 .s28 .s37 .srec .mot; иначе по содержимому; ФАЙЛ чтения двоичный)\n"
    "  --record-bytes 16|32    байт данных в строке файла HEX или S-record, который сохраняет read\n"
    "                     (по умолчанию 16)\n"
    "  --wait-limit N     сколько раз снова ждать обмен, не завершённый к сроку,\n"
    "                     прежде чем закончить (по умолчанию 1)\n"
    "  --emulate          работать с эмулятором программатора вместо программатора на USB\n"
    "  --emulate-chip CODE         эмулируемый чип по его коду в таблице (по умолчанию 0120)\n"
    "  --emulate-image ФАЙЛ        содержимое эмулируемого чипа (по умолчанию: стёрт)\n"
    "  --emulate-rate БАЙТ_В_С     скорость эмулируемой передачи данных (по умолчанию: мгновенно)\n"
    "  --emulate-erase-ms МС       сколько длится эмулируемое стирание (по умолчанию 0)\n"
    "  --emulate-faults \"ПЛАН\"     вносить сбои, например \"seed=1 stall@2:0 flip@1:3\"\n"
    "  --emulate-instant           модельное время: ожидание не тратит настоящего времени\n"
    "  --transcript ФАЙЛ           записать каждый обмен с программатором в ФАЙЛ\n"
    "                              (строки JSON; ФАЙЛА ещё не должно быть)\n"
    "  --emulate-replay ФАЙЛ       программатор отвечает так, как записано в ФАЙЛЕ протокола\n"
    "  --replay-instant            с --emulate-replay: сразу, не в записанном темпе\n"
    "  --json             один документ JSON на стандартном выводе: отчёт о работе, список\n"
    "                     --list или chips list, либо итог --all; журнал идёт в\n"
    "                     стандартный поток ошибок\n"
    "\n"
    "Несколько программаторов:\n"
    "  --list             показать найденные программаторы: имя, производитель, изделие, серийный номер\n"
    "  --device ИМЯ       работать с программатором ИМЯ (шина-порт, например 1-1.4, или серийный номер)\n"
    "  --all              выполнить операцию на всех программаторах сразу; ФАЙЛ для read\n"
    "                     и --report ФАЙЛ должны содержать {device}, имя каждого программатора\n"
    "  --emulate-count N  эмулировать N программаторов, emu-1 ... emu-N; --emulate-chip, -image\n"
    "                     и -faults принимают список через запятую, по одному значению на каждый\n");

namespace {

// Used only for suggestions after an unknown option. Parsing itself matches names in ParseOptions'
// chain and in the emulator's parser, so a new option must be added there and here for a mistyped
// form of it to be suggested.
constexpr std::string_view OptionNames[] = {
    "--chips", "--chip", "--report", "--wait-limit", "--emulate", "--emulate-chip", "--emulate-image",
    "--emulate-rate", "--emulate-erase-ms", "--emulate-faults", "--emulate-instant", "--transcript",
    "--emulate-replay", "--replay-instant", "--list", "--device", "--all", "--emulate-count", "--no-erase", "--check-blank",
    "--json", "--help", "--version", "--format", "--record-bytes"};
// Suggestions for an unknown command word; chips subcommands get their own suggestions in
// ParseChipsCommand.
constexpr std::string_view CommandNames[] = {"identify", "read", "erase", "write", "verify", "chips"};

// "unknown option --emulat: did you mean --emulate?"
// `unknown` names the word ("unknown option %1"), `unknownNear` the word and a name near it.
UsageError unknown(const Text& unknown, const Text& unknownNear, const std::string& word,
                   std::span<const std::string_view> names) {
  // With no close name, the shorter message is used and only %1 is filled.
  const auto near = chiptools::ClosestName(word, names);
  return UsageError{near ? fill(unknownNear.str(), {word, *near}) : fill(unknown.str(), {word})};
}

}  // namespace

// Returns the first problem found. Arguments are read left to right, so a repeated valued option
// keeps its last value, while flags stay set once given.
std::variant<Options, UsageError> ParseOptions(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> words;
  bool recordBytesGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // "--name=value" is "--name value".
    const std::size_t equals = args[i].starts_with("--") ? args[i].find('=') : std::string::npos;
    // Only words starting with -- are split, at the first '='. So "--report=a=b.json" gives arg
    // --report and value "a=b.json", while a file word containing '=' stays whole.
    const std::string arg = args[i].substr(0, equals);
    std::optional<std::string> attached;
    if (equals != std::string::npos) attached = args[i].substr(equals + 1);
    // Takes the option's value: the attached one first, else the next argument, advancing i so
    // that argument is not read again as a word. Returns false when neither exists. A value taken
    // from the next argument may itself start with --, so "--report --json" makes "--json" the
    // report file.
    auto value = [&](std::string& out) -> bool {
      if (attached) {
        out = *attached;
        attached.reset();
        return true;
      }
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string text;
    // The emulator's options are tried before any other and use the same value reader. Refused
    // carries the emulator parser's own issue; any other result except Taken falls through to the
    // chain below.
    const auto emulator = programmer_emu::TakeEmulatorOption(arg, value, options);
    if (emulator.taken == programmer_emu::Taken::Refused) return UsageError{EmulatorOptionText(emulator.issue)};
    if (emulator.taken == programmer_emu::Taken::Taken) {
      // taken by the emulator's own parser
    } else if (arg == "--transcript") {
      // An empty value, as from "--transcript=", counts as missing.
      if (!value(options.transcript) || options.transcript.empty()) return UsageError{localized("--transcript: нужен файл")};
    } else if (arg == "--no-erase") {
      options.noErase = true;
    } else if (arg == "--check-blank") {
      options.checkBlank = true;
    } else if (arg == "--chips") {
      if (!value(options.chips) || options.chips.empty()) return UsageError{localized("--chips: нужен путь")};
    } else if (arg == "--chip") {
      if (!value(options.chip) || !brennik::ParseChipCode(options.chip)) {
        return UsageError{localized("--chip: нужен код (Code) таблицы из четырёх шестнадцатеричных цифр, например 1E64")};
      }
      // Stored in upper case after ParseChipCode accepted it, so --chip 1e64 and --chip 1E64 give
      // the same Code.
      for (char& c : options.chip) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (arg == "--report") {
      if (!value(options.report) || options.report.empty()) return UsageError{localized("--report: нужен файл")};
    } else if (arg == "--format") {
      // Without a value, ImageFormatByName is not called, and the option is refused just as for an
      // unknown format name.
      const auto format = value(text) ? ImageFormatByName(text) : std::nullopt;
      if (!format) return UsageError{localized("--format: нужно bin, ihex или srec")};
      options.imageFiles.format = format;
    } else if (arg == "--record-bytes") {
      // Only the exact texts 16 and 32 pass, so "0x10" is refused. recordBytesGiven records that
      // the option was given, for the check below that it goes with read.
      if (!value(text) || (text != "16" && text != "32")) return UsageError{localized("--record-bytes: нужно 16 или 32")};
      options.imageFiles.recordBytes = text == "16" ? 16 : 32;
      recordBytesGiven = true;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--all") {
      options.all = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--device") {
      if (!value(options.device) || options.device.empty()) return UsageError{localized("--device: нужно имя")};
    } else if (arg == "--wait-limit") {
      // The cap of one million keeps the uint32 result within int for the cast below; a larger
      // number is refused with the same message as a non-number.
      const auto n = value(text) ? chiptools::wholeNumber<std::uint32_t>(text) : std::nullopt;
      if (!n || *n > 1000000) return UsageError{fill(localized("%1: нужно целое число"), {arg})};
      options.waitLimit = static_cast<int>(*n);
    } else if (arg.starts_with("--")) {
      return unknown(Text("неизвестный параметр %1"), Text("неизвестный параметр %1: может быть, %2?"), arg,
                     OptionNames);
    } else {
      // The first plain word is the command, the following ones its files.
      words.push_back(arg);
      // The chips command's own words (names, --replace) are its to read.
      if (words.size() == 1 && arg == "chips") {
        // Only when chips is the first word: all remaining arguments are copied unparsed, so
        // anything after it, --replace included, is left to ParseChipsCommand, and the break below
        // ends the loop.
        words.insert(words.end(), args.begin() + static_cast<long>(i) + 1, args.end());
        // "chips list --json" as well as "--json chips list": a search text
        // is never an option.
        if (words.size() > 1 && words[1] == "list") {
          // For list only, every --json after "list" is removed wherever it stands and turns on
          // options.json, so "chips list --json ab" keeps the search text "ab". For the other
          // chips actions, --json stays a value and counts against their word limits.
          const auto json = std::remove(words.begin() + 2, words.end(), std::string("--json"));
          if (json != words.end()) options.json = true;
          words.erase(json, words.end());
        }
        break;
      }
    }
    // An attached value that no branch consumed is refused, for example "--no-erase=1" or
    // "--json=yes".
    if (attached) return UsageError{fill(localized("%1 не принимает значения"), {arg})};
  }
  // The emulator options are checked as a whole only after all arguments have been read.
  if (const auto issue = programmer_emu::FindEmulatorOptionIssue(options)) return UsageError{EmulatorOptionText(*issue)};
  if (options.all && !options.device.empty()) return UsageError{localized("--all и --device исключают друг друга")};
  // --all runs several programmers, while a transcript or a replay file belongs to a single
  // exchange.
  if (options.all && (!options.transcript.empty() || !options.emulateReplay.empty())) {
    return UsageError{localized("--all не принимает --transcript и --emulate-replay (они записывают или воспроизводят "
                                  "один программатор)")};
  }
  // --list ends parsing here: no command is needed, the checks below are skipped, and
  // options.command stays at its default, Identify.
  if (options.list) {
    if (!words.empty() || options.all || !options.device.empty()) return UsageError{localized("--list не принимает команды")};
    return options;
  }
  if (words.empty()) return UsageError{localized("не задана команда")};
  const std::string& command = words[0];
  if (command == "identify" || command == "erase") {
    if (words.size() != 1) return UsageError{fill(localized("%1 не принимает файла"), {command})};
    options.command = command == "identify" ? Command::Identify : Command::Erase;
  } else if (command == "read") {
    if (words.size() > 2) return UsageError{localized("read принимает не больше одного файла")};
    options.command = Command::Read;
    if (words.size() == 2) options.file = words[1];
  } else if (command == "write") {
    if (words.size() != 2) return UsageError{localized("для write нужен ровно один файл")};
    options.command = Command::Write;
    options.file = words[1];
  } else if (command == "chips") {
    // Hands over the words after chips, with any --json already removed for list.
    auto chips = ParseChipsCommand({words.begin() + 1, words.end()});
    if (auto* error = std::get_if<ChipsUsageError>(&chips)) return UsageError{error->message};
    options.command = Command::Chips;
    options.chipsCommand = std::get<ChipsCommand>(std::move(chips));
  } else if (command == "verify") {
    if (words.size() != 2) return UsageError{localized("для verify нужен ровно один файл")};
    options.command = Command::Verify;
    options.file = words[1];
  } else {
    return unknown(Text("неизвестная команда %1"), Text("неизвестная команда %1: может быть, %2?"), command,
                   CommandNames);
  }
  // words[1] exists here, because ParseChipsCommand refuses an empty word list, and it is the
  // action as typed.
  if (options.json && options.command == Command::Chips && options.chipsCommand.action != ChipsAction::List) {
    return UsageError{fill(localized("--json сочетается с chips list, а не с chips %1"), {words[1]})};
  }
  // The checks below tie each option to the commands it affects and can only run once the command
  // is known; their order decides which message is shown when several apply.
  if (options.noErase && options.command != Command::Write) return UsageError{localized("--no-erase относится к write")};
  const bool takesImage =
      options.command == Command::Read || options.command == Command::Write || options.command == Command::Verify;
  // --format is detected through imageFiles.format being set, --record-bytes through
  // recordBytesGiven.
  if (options.imageFiles.format && !takesImage) return UsageError{localized("--format относится к read, write и verify")};
  if (recordBytesGiven && options.command != Command::Read) {
    return UsageError{localized("--record-bytes относится к read")};
  }
  if (options.checkBlank && options.command != Command::Write) {
    return UsageError{localized("--check-blank относится к write")};
  }
  // Write and verify already required exactly one word, so this catches only an empty one, as in
  // write "".
  if (options.file.empty() && (options.command == Command::Write || options.command == Command::Verify)) {
    return UsageError{localized("для write и verify нужен файл")};
  }
  // With --all each programmer saves its own file, so the name must contain {device}, which is
  // replaced by each programmer's name; a read without a file saves nothing and passes.
  if (options.all && options.command == Command::Read && !options.file.empty() &&
      options.file.find(DevicePlaceholder) == std::string::npos) {
    return UsageError{localized("с --all ФАЙЛ для read должен содержать {device} (каждый программатор сохраняет свой "
                                  "файл)")};
  }
  // The same rule for the report: without {device}, every programmer would write to one report
  // file.
  if (options.all && !options.report.empty() && options.report.find(DevicePlaceholder) == std::string::npos) {
    return UsageError{localized("с --all ФАЙЛ для --report должен содержать {device} (каждый программатор пишет свой "
                                  "отчёт)")};
  }
  return options;
}

}  // namespace brennik::cli
