#pragma once
// Which programmers a run can reach, and opening the one the user chose:
// the USB programmers attached, or with --emulate the emulated ones
// (emu-1 ... emu-N).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "brennik/cli/cli_options.h"
#include "brennik/core/chip_table.h"
#include "brennik/core/clock.h"
#include "brennik/core/interaction.h"
#include "brennik/core/pipes.h"

namespace brennik::cli {

struct ProgrammerEntry {
  std::string name;
  std::string manufacturer;
  std::string product;
  std::string serial;
  bool accessDenied = false;  // present, but this user may not open it
  std::string where;          // for the permission hint
};

// In the order the search meets them.
std::vector<ProgrammerEntry> FindProgrammers(const Options& options);

// None found: the start-up fatal text, why and what to do on `err`; returns
// exit code Fatal.
int NoProgrammerFound(std::FILE* err);

// --list: one line per programmer, the fields separated by tabs (a blank
// serial is an empty field). None found: the start-up fatal text on `err`
// and exit code Fatal.
int PrintProgrammerList(const Options& options, std::FILE* out, std::FILE* err);

// Opens the programmer `name` (empty: the first found). Start-up failures
// are shown through `interaction` (and `err`) as a single run shows them,
// then thrown on: ProgramEnd, UnknownProgrammer (a name nothing answers to,
// with the names present on `err`), EmulationError.
std::unique_ptr<Pipes> OpenChosenProgrammer(const Options& options, const std::string& name, ChipTable& table,
                                            Clock& clock, Interaction& interaction, std::FILE* err);

}  // namespace brennik::cli
