// brennik-cli chips import of many new rows into a copy of the sample table
// (33 records): the wall time for 8,192, 20,000 and 65,536 rows. The goal:
// 20,000 rows in at most 1 s, and the time growing in step with the rows.
// Each figure is the best of three runs.
//
//   chips_import_bench           all three sizes
//   chips_import_bench --check   20,000 rows, with its budget line; exit 1 if over
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport/temp_dir.h"

extern char** environ;

namespace {

constexpr int kRuns = 3;
constexpr std::size_t kBudgetRows = 20000;
constexpr double kBudgetSeconds = 1.0;

// Codes 0x4000 upwards, then below: none is in the sample.
std::string csvOf(std::size_t rows) {
  std::string csv = "Code,Name,Size,tErase,tWrite,Type\n";
  for (std::size_t k = 0; k < rows; ++k) {
    char row[64];
    std::snprintf(row, sizeof row, "%04zX,Chip %zu,64K,0,2,255\n", (0x4000 + k) & 0xFFFF, k);
    csv += row;
  }
  return csv;
}

// Seconds for one import into a fresh copy of the sample; negative when it failed.
double importSeconds(const std::filesystem::path& folder, const std::string& csv) {
  const auto table = folder / "chips.db";
  std::filesystem::remove(table);
  std::filesystem::remove(folder / "chips.db.bak");
  std::filesystem::copy_file(BRENNIK_SAMPLE_CHIPS_DB, table);
  const std::string tableArg = table.string();
  std::string args[] = {BRENNIK_CLI, "--chips", tableArg, "chips", "import", csv};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto begin = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 2 && std::string_view(argv[1]) == "--check";
  if (argc > 2 || (argc == 2 && !check)) {
    std::fprintf(stderr, "usage: chips_import_bench [--check]\n");
    return 2;
  }
  const testsupport::TempDir folder;
  const std::vector<std::size_t> sizes = check ? std::vector<std::size_t>{kBudgetRows}
                                               : std::vector<std::size_t>{8192, kBudgetRows, 65536};
  bool over = false;
  for (const std::size_t rows : sizes) {
    const auto csv = folder / ("rows" + std::to_string(rows) + ".csv");
    std::ofstream(csv, std::ios::binary) << csvOf(rows);
    double best = -1;
    for (int run = 0; run < kRuns; ++run) {
      const double seconds = importSeconds(folder.path(), csv.string());
      if (seconds < 0) {
        std::fprintf(stderr, "chips_import_bench: the import of %zu rows failed\n", rows);
        return 1;
      }
      best = best < 0 ? seconds : std::min(best, seconds);
    }
    std::printf("chips import of %zu rows: %.3f s (%.1f us a row)\n", rows, best, best * 1e6 / static_cast<double>(rows));
    if (rows == kBudgetRows) {
      const bool ok = best <= kBudgetSeconds;
      over = over || !ok;
      std::printf("budget chips_import_20000_rows: %.3f s <= %.3f s %s\n", best, kBudgetSeconds, ok ? "ok" : "OVER");
    }
  }
  return over ? 1 : 0;
}
