#pragma once
// brennik-cli --all: one operation on every programmer found at once, each
// on its own thread with its own Programmer, pipes, dialogs and log. Their
// lines come out prefixed with "[NAME] "; a summary table closes the run.
#include <cstdio>
#include <string>

#include "brennik/cli/cli_options.h"
#include "brennik/core/chip_table.h"
#include "brennik/platform/signals/signal_watcher.h"

namespace brennik::cli {

// Returns Ok when every programmer succeeded, else the exit code of the
// first one in list order that did not; none found: the start-up fatal text
// and Fatal.
int RunOnAllProgrammers(const Options& options, ChipTable& table, const std::string& tablePath,
                        SignalWatcher& signals, std::FILE* out, std::FILE* err);

}  // namespace brennik::cli
