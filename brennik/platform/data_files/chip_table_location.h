#pragma once
// Where the chip table is found at run time. Nothing here is fixed when the
// program is built: the places come from the working directory, the user's
// data folder and the folder the program itself runs from.
#include <filesystem>
#include <optional>
#include <string>

namespace brennik::data_files {

// chips.db, looked for in each place below.
inline constexpr const char* ChipTableName = "chips.db";

enum class TableSource {
  Option,            // --chips PATH
  WorkingDirectory,  // chips.db where the program was started (stored set-ups keep it there)
  UserData,          // $XDG_DATA_HOME/brennik/chips.db (~/.local/share by default)
  Installed,         // the sample beside the program: <bin>/../share/brennik/chips.db
  NotFound,          // none of them: the working directory's name, which fails at the first lookup
};

struct TableLocation {
  std::filesystem::path path;
  TableSource source = TableSource::NotFound;
};

// The places one run looks in; empty paths are skipped.
struct LookupPlaces {
  std::filesystem::path workingDirectory;
  std::filesystem::path userDataHome;   // $XDG_DATA_HOME, else $HOME/.local/share
  std::filesystem::path programFolder;  // the folder of the running program
  std::filesystem::path dataFromProgram = "../share";  // the data folder, relative to programFolder
};

// The first table that exists, in the order of TableSource; `option` wins
// over all, even when it names no file (the open then says so).
TableLocation FindChipTable(const std::optional<std::string>& option, const LookupPlaces& places);

// Where the sample installed with the programs lies (whether or not it is
// there); empty when the program's folder is unknown.
std::filesystem::path InstalledChipTable(const LookupPlaces& places);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty
// when neither is known. Either argument may be null.
std::filesystem::path UserDataHome(const char* xdgDataHome, const char* home);

// This process's places: its working directory, its environment and
// /proc/self/exe.
LookupPlaces CurrentPlaces();

// One line for the user: which table is in use, and why that one.
// DescribeInLine is brennik-cli's own line on standard error ("brennik-cli:
// chip table …"); Describe is the window's status. Both in the texts' language.
std::string DescribeInLine(const TableLocation& location);
std::string Describe(const TableLocation& location);

}  // namespace brennik::data_files
