#include "brennik/cli/chips_command.h"

#include <stdio.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "brennik/cli/chips_json.h"
#include "brennik/cli/own_lines.h"
#include "brennik/core/chip_table.h"
#include "common/complete_file.h"
#include "brennik/core/exit_codes.h"
#include "brennik/core/localized.h"
#include "brennik/core/size_with_bytes.h"
#include "brennik/platform/chip_table/chip_table_editor.h"
#include "brennik/platform/chip_table/tools/chip_table_csv.h"
#include "brennik/platform/messages/system_error_text.h"

namespace brennik::cli {


namespace {

using chip_table::ChipRecord;
using messages::SystemErrorText;
using chip_table::ChipRecordError;
using chip_table::ChipTableEditor;

// Lower case for Latin and Cyrillic letters, so that a search finds
// "AT29C512" by "at29" and "ПЗУ" by "пзу".
std::u32string folded(const std::string& utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    std::size_t length = 1;
    if (c >= 0xF0) { cp = c & 0x07; length = 4; }
    else if (c >= 0xE0) { cp = c & 0x0F; length = 3; }
    else if (c >= 0xC0) { cp = c & 0x1F; length = 2; }
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += length;
    if (cp >= U'A' && cp <= U'Z') cp += 0x20;
    else if (cp >= 0x410 && cp <= 0x42F) cp += 0x20;
    else if (cp >= 0x400 && cp <= 0x40F) cp += 0x50;
    out += cp;
  }
  return out;
}

// Held for a save; nothing when there is no one to wait for it.
std::unique_lock<std::mutex> holding(std::mutex* saving) {
  return saving != nullptr ? std::unique_lock(*saving) : std::unique_lock<std::mutex>();
}

// One record a line: a control character a table made elsewhere may hold
// in a name is shown as '?'.
void printRecord(std::FILE* out, const ChipRecord& r) {
  std::string name = r.name;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  // The Size is kilobits: the bytes go beside it ("64K — 8 KB").
  std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\n", r.code.c_str(), name.c_str(), SizeWithBytes(r.size, "KB", "MB").c_str(),
               r.tErase.c_str(), r.tWrite.c_str(), r.type.c_str());
}

// A change of the installed sample made the user's own table: said once,
// when it is made; a table with other names leaves them the old table.
void sayWhereTheChangeWent(const ChipTableEditor& table, std::FILE* err) {
  if (const unsigned others = table.splitLinks(); others != 0) {
    const char* text = others == 1
                           ? localized("%1 теперь новый файл; %2 другая жёсткая ссылка на него по-прежнему ведёт к старой таблице")
                           : localized("%1 теперь новый файл; другие жёсткие ссылки на него (%2) по-прежнему ведут к старой таблице");
    std::fputs(OwnLine(fill(text, {table.path(), std::to_string(others)})).c_str(), err);
  }
  if (table.copiedSample().empty()) return;
  std::fputs(OwnLine(fill(localized("установленный образец %1 никогда не меняется: изменение сделано в вашей собственной "
                                    "таблице %2, созданной сейчас как его копия"),
                          {table.copiedSample(), table.path()}))
                 .c_str(),
             err);
}

int list(const ChipTableEditor& table, const std::optional<std::string>& text, bool json, std::FILE* out) {
  const std::u32string wanted = text ? folded(*text) : std::u32string();
  std::vector<ChipRecord> listed;
  // A reader at a terminal gets the columns named; a script, the records alone.
  if (!json && ::isatty(::fileno(out)) == 1) std::fputs("Code\tName\tSize\ttErase\ttWrite\tType\n", out);
  for (const ChipRecord& r : table.records()) {
    if (!text || folded(r.code).find(wanted) != std::u32string::npos ||
        folded(r.name).find(wanted) != std::u32string::npos) {
      if (json) listed.push_back(r);
      else printRecord(out, r);
    }
  }
  if (json) std::fputs(ChipRecordsJson(listed).c_str(), out);
  return std::fflush(out) == 0 ? exit_code::Ok : exit_code::Fatal;
}

int exportCsv(const ChipTableEditor& table, const std::string& file, std::FILE* out, std::FILE* err,
              std::mutex* saving) {
  try {
    const auto held = holding(saving);
    // Like a read's file: complete or absent, and never over an existing one.
    auto csv = chiptools::CompleteFile::open(file, chiptools::CompleteFile::Mode::CreateNew);
    if (!csv.write(chip_table::chipRecordsCsv(table.records()))) {
      std::fputs(OwnLine(fill(localized("не удалось записать %1: %2"), {file, SystemErrorText(csv.lastError())})).c_str(),
                 err);
      return exit_code::FileError;
    }
    csv.commit();
  } catch (const chiptools::CompleteFileError& e) {
    if (e.alreadyExists()) {
      std::fputs(OwnLine(fill(localized("%1 уже есть; он не перезаписан"), {file})).c_str(), err);
      return exit_code::OperationFailed;
    }
    std::fputs(OwnLine(e.what()).c_str(), err);
    return exit_code::FileError;
  }
  std::fputs((fill(localized("выгружено записей в %2: %1"), {std::to_string(table.size()), file}) + "\n").c_str(), out);
  return exit_code::Ok;
}

// The CSV as read and checked before the table is locked: a slow or
// endless source (a FIFO) holds up no other change.
struct ImportRows {
  std::vector<chip_table::NumberedChipRecord> rows;
  int refused = exit_code::Ok;  // not Ok: said on `err` already
};

ImportRows readImport(const std::string& file, std::FILE* err) {
  ImportRows read;
  std::ifstream input(file, std::ios::binary);
  if (!input) {
    std::fputs(OwnLine(fill(localized("не удалось открыть %1"), {file})).c_str(), err);
    read.refused = exit_code::Usage;
    return read;
  }
  try {
    read.rows = chip_table::parseChipRecordsCsv(input);
  } catch (const chip_table::CsvNotUtf8Error& e) {
    std::fputs(OwnLine(fill(localized("%1: %2; ничего не импортировано: файл — не текст UTF-8 (выгрузка в "
                                      "Windows-1251?); сначала перекодируйте его: "
                                      "iconv -f WINDOWS-1251 -t UTF-8 %1 > %1.utf8.csv"),
                            {file, e.what()}))
                   .c_str(),
               err);
    read.refused = exit_code::Usage;
    return read;
  } catch (const chip_table::ChipsCsvError& e) {
    std::fputs(OwnLine(fill(localized("%1: %2; ничего не импортировано"), {file, e.what()})).c_str(), err);
    read.refused = exit_code::Usage;
    return read;
  }
  // One Code on two lines is refused alike with and without --replace.
  std::unordered_map<std::string, std::size_t> firstLine;
  for (const auto& r : read.rows) {
    const auto [at, fresh] = firstLine.emplace(r.record.code, r.line);
    if (!fresh) {
      std::fputs(OwnLine(fill(localized("%1: строки %2 и %3: код %4 указан дважды; ничего не импортировано"),
                              {file, std::to_string(at->second), std::to_string(r.line), r.record.code}))
                     .c_str(),
                 err);
      read.refused = exit_code::Usage;
      return read;
    }
  }
  return read;
}

int importCsv(ChipTableEditor& table, const std::string& file, const ImportRows& read, bool replace, std::FILE* out,
              std::FILE* err) {
  const auto& records = read.rows;
  std::size_t line = 0;
  std::size_t added = 0;
  std::size_t skipped = 0;
  try {
    if (replace) {
      std::vector<ChipRecord> all;
      all.reserve(records.size());
      for (const auto& r : records) all.push_back(r.record);
      std::size_t refusedAt = records.size();
      try {
        table.replaceAll(all, &refusedAt);
      } catch (const ChipRecordError&) {
        if (refusedAt < records.size()) line = records[refusedAt].line;
        throw;
      }
    } else {
      for (const auto& r : records) {
        line = r.line;
        if (table.find(r.record.code)) {
          std::fputs((fill(localized("пропущен %1: уже есть в таблице"), {r.record.code}) + "\n").c_str(), out);
          ++skipped;
        } else {
          table.add(r.record);
          ++added;
        }
      }
    }
  } catch (const ChipRecordError& e) {
    const std::string said =
        line != 0 ? fill(localized("%1: строка %2: %3; ничего не импортировано"), {file, std::to_string(line), e.what()})
                  : fill(localized("%1: %2; ничего не импортировано"), {file, e.what()});
    std::fputs(OwnLine(said).c_str(), err);
    return exit_code::Usage;
  }
  if (replace || added > 0) table.save();  // nothing new: the table and its .bak stay as they are
  if (replace) {
    std::fputs((fill(localized("записи %1 заменены записями из %3 (%2)"),
                     {table.path(), std::to_string(table.size()), file}) +
                "\n")
                   .c_str(),
               out);
  } else {
    std::fputs((fill(localized("импортировано записей: %1, пропущено: %2"),
                     {std::to_string(added), std::to_string(skipped)}) +
                "\n")
                   .c_str(),
               out);
  }
  return exit_code::Ok;
}

// A change's output, kept until the change is over and the lock gone: a
// reader that does not read holds up neither the table nor a signal.
class HeldOutput {
 public:
  HeldOutput() : file_(::open_memstream(&text_, &size_)) {
    if (file_ == nullptr) throw ChipTableError(fill(localized("не удалось удержать вывод: %1"), {SystemErrorText(errno)}));
  }
  ~HeldOutput() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(text_);
  }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  std::FILE* file() const { return file_; }
  void passTo(std::FILE* to) {
    std::fflush(file_);
    if (size_ > 0) std::fwrite(text_, 1, size_, to);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

int change(ChipTableEditor& table, const ChipsCommand& command, const ImportRows* import, std::FILE* out,
           std::FILE* err) {
  switch (command.action) {
    case ChipsAction::Add: {
      const auto& v = command.values;
      try {
        table.add({v[0], v[1], v[2], v[3], v[4], v[5]});
      } catch (const ChipRecordError& e) {
        // A code taken: the way to give it another record.
        const std::string said =
            e.reason() == ChipRecordError::Reason::CodeTaken
                ? fill(localized("отказано: %1; чтобы добавить его заново, сначала выполните brennik-cli chips remove %2"),
                       {e.what(), e.value()})
                : fill(localized("отказано: %1"), {e.what()});
        std::fputs(OwnLine(said).c_str(), err);
        return exit_code::Usage;
      }
      table.save();
      printRecord(out, table.record(table.size() - 1));
      return exit_code::Ok;
    }
    case ChipsAction::Remove: {
      std::string code = command.values[0];
      for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const std::size_t removed = table.removeCode(code);
      if (removed == 0) {
        std::fputs(OwnLine(fill(localized("чипа с кодом %1 в %2 нет"), {code, table.path()})).c_str(), err);
        return exit_code::OperationFailed;
      }
      table.save();
      std::fputs((fill(localized("удалено записей с кодом %2: %1"), {std::to_string(removed), code}) + "\n").c_str(), out);
      return exit_code::Ok;
    }
    case ChipsAction::Import:
      return importCsv(table, command.values[0], *import, command.replace, out, err);
    case ChipsAction::List:
    case ChipsAction::Export: break;
  }
  return exit_code::Usage;
}

// A change holds `saving` from the moment it has the table's lock until the
// lock file is gone, so a signal meanwhile ends the run with the old or the
// new table and no lock left behind; the lock is tried without waiting, and
// `saving` let go between tries, so a signal during the wait ends it at once.
int changeUnderLock(const ChipsCommand& command, const chip_table::TableTarget& target, const ImportRows* import,
                    std::FILE* out, std::FILE* err, std::mutex* saving) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::milliseconds kRetryEvery{20};
  const auto deadline = Clock::now() + chip_table::kTableLockWait;
  for (;;) {
    HeldOutput heldOut;
    HeldOutput heldErr;
    int code = exit_code::Ok;
    {
      auto held = holding(saving);
      try {
        ChipTableEditor table(target, chip_table::TableAccess::Change, std::chrono::milliseconds(0));
        code = change(table, command, import, heldOut.file(), heldErr.file());
        if (code == exit_code::Ok) sayWhereTheChangeWent(table, heldErr.file());
      } catch (const chip_table::TableBusyError&) {
        held = {};
        if (Clock::now() >= deadline) throw;
        std::this_thread::sleep_for(kRetryEvery);
        continue;
      } catch (const ChipTableError&) {
        // The save failed: what was said before it still goes out.
        held = {};
        heldOut.passTo(out);
        heldErr.passTo(err);
        throw;
      }
    }
    heldOut.passTo(out);
    heldErr.passTo(err);
    return code;
  }
}

int run(const ChipsCommand& command, const chip_table::TableTarget& target, std::FILE* out, std::FILE* err,
        std::mutex* saving) {
  switch (command.action) {
    case ChipsAction::List: {
      const ChipTableEditor table(target, chip_table::TableAccess::Read);
      return list(table, command.values.empty() ? std::nullopt : std::optional(command.values[0]), command.json, out);
    }
    case ChipsAction::Export: {
      const ChipTableEditor table(target, chip_table::TableAccess::Read);
      return exportCsv(table, command.values[0], out, err, saving);
    }
    case ChipsAction::Import: {
      // Read and checked first: the table is locked only for the change itself.
      const ImportRows import = readImport(command.values[0], err);
      if (import.refused != exit_code::Ok) return import.refused;
      return changeUnderLock(command, target, &import, out, err, saving);
    }
    case ChipsAction::Add:
    case ChipsAction::Remove: return changeUnderLock(command, target, nullptr, out, err, saving);
  }
  return exit_code::Usage;
}

}  // namespace

int RunChipsCommand(const ChipsCommand& command, const chip_table::TableTarget& table, std::FILE* out, std::FILE* err,
                    std::mutex* saving) {
  try {
    return run(command, table, out, err, saving);
  } catch (const ChipTableError& e) {
    // Missing, damaged, protected, locked by another change for too long, or
    // a save that did not complete: the table is as it was.
    const std::string reason = fill(localized("таблица чипов %1: %2"), {table.path, e.what()});
    std::fputs(OwnLine(reason).c_str(), err);
    // --json: the document still comes, saying why it holds no chips.
    if (command.json) std::fputs(ChipRecordsJson({}, exit_code::Fatal, reason).c_str(), out);
    return exit_code::Fatal;
  }
}

}  // namespace brennik::cli
