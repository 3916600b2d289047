/*
 * Works out which chips.db a run uses and how to describe it to the user. CurrentPlaces gathers
 * the working directory, the user data folder from XDG_DATA_HOME or HOME, and the running
 * program's folder from /proc/self/exe. FindChipTable takes an explicit option first, then tries
 * those places in order and takes the first regular file. InstalledChipTable and UserDataHome
 * build candidate paths, and Describe and DescribeInLine turn the chosen location into one line of
 * text.
 */
#include "brennik/platform/data_files/chip_table_location.h"

#include <cstdlib>
#include <system_error>

#include "brennik/core/localized.h"

namespace brennik::data_files {
namespace {

namespace fs = std::filesystem;

bool isFile(const fs::path& path) {
  std::error_code ec;
  // Errors and non-regular files both count as absent, without throwing. A symbolic link counts
  // when it leads to a regular file.
  return fs::is_regular_file(path, ec);
}

// The path as a user would type it to find the file again.
std::string shown(const TableLocation& location) {
  std::error_code ec;
  // If absolute fails, the path is shown as stored. lexically_normal removes "." and ".." without
  // touching the disk: "chips.db" run from /home/u shows as /home/u/chips.db.
  const fs::path absolute = fs::absolute(location.path, ec);
  return (ec ? location.path : absolute.lexically_normal()).string();
}

}  // namespace

TableLocation FindChipTable(const std::optional<std::string>& option, const LookupPlaces& places) {
  // The option is returned without checking that a file is there.
  if (option) return {*option, TableSource::Option};
  // The working directory's table is named relatively, as it always was, so
  // messages and stored set-ups see the same "chips.db".
  if (!places.workingDirectory.empty() && isFile(places.workingDirectory / ChipTableName)) {
    return {ChipTableName, TableSource::WorkingDirectory};
  }
  if (!places.userDataHome.empty()) {
    const fs::path user = places.userDataHome / "brennik" / ChipTableName;
    if (isFile(user)) return {user, TableSource::UserData};
  }
  // The installed sample is only tried when the program's folder is known.
  if (const fs::path installed = InstalledChipTable(places); !installed.empty() && isFile(installed)) {
    return {installed, TableSource::Installed};
  }
  // Even when nothing is found, the location names chips.db, so the first lookup fails on that
  // name.
  return {ChipTableName, TableSource::NotFound};
}

fs::path InstalledChipTable(const LookupPlaces& places) {
  if (places.programFolder.empty()) return {};
  // For example, a program folder of /usr/bin with "../share" gives /usr/share/brennik/chips.db.
  return (places.programFolder / places.dataFromProgram / "brennik" / ChipTableName).lexically_normal();
}

fs::path UserDataHome(const char* xdgDataHome, const char* home) {
  // The base directory rules: a relative value is invalid and ignored.
  if (xdgDataHome != nullptr && fs::path(xdgDataHome).is_absolute()) return xdgDataHome;
  if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share";
  return {};
}

LookupPlaces CurrentPlaces() {
  LookupPlaces places;
  std::error_code ec;
  // If the working directory cannot be read, the path stays empty and FindChipTable skips it.
  places.workingDirectory = fs::current_path(ec);
  places.userDataHome = UserDataHome(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // If /proc/self/exe cannot be read, programFolder stays empty and no installed sample is looked
  // for.
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) places.programFolder = program.parent_path();
  places.dataFromProgram = BRENNIK_DATA_FROM_PROGRAM;
  return places;
}

std::string DescribeInLine(const TableLocation& location) {
  const std::string where = shown(location);
  switch (location.source) {
    case TableSource::Option: return fill(localized("таблица чипов %1 (--chips)"), {where});
    case TableSource::WorkingDirectory: return fill(localized("таблица чипов %1 (рабочая папка)"), {where});
    case TableSource::UserData: return fill(localized("таблица чипов %1 (папка данных пользователя)"), {where});
    case TableSource::Installed: return fill(localized("таблица чипов %1 (образец из установки)"), {where});
    // NotFound leaves the switch and gets the not-found text below, which names no path.
    case TableSource::NotFound: break;
  }
  return localized("таблица чипов не найдена: нет chips.db ни в рабочей папке, ни в $XDG_DATA_HOME/brennik, ни "
                   "среди установленных файлов");
}

std::string Describe(const TableLocation& location) {
  const std::string where = shown(location);
  switch (location.source) {
    case TableSource::Option: return fill(localized("Таблица чипов: %1"), {where});
    case TableSource::WorkingDirectory: return fill(localized("Таблица чипов: %1 (рабочая папка)"), {where});
    case TableSource::UserData: return fill(localized("Таблица чипов: %1 (папка данных пользователя)"), {where});
    case TableSource::Installed: return fill(localized("Таблица чипов: %1 (образец из установки)"), {where});
    case TableSource::NotFound: break;
  }
  return localized("Таблица чипов chips.db не найдена");
}

}  // namespace brennik::data_files
