/*
 * Chooses where the programs under test come from. FromEnvironment gives the build tree when
 * CHIPTOOLS_STAGE_PREFIX is unset or empty, and otherwise calls Staged, which checks the stage and
 * copies it into a temporary folder. program() then maps a name to a path under that copy's bin,
 * or to the path compiled into the build.
 */
#include "installed/program_set.h"

#include <cstdlib>
#include <map>

namespace installed {

namespace fs = std::filesystem;

ProgramSet ProgramSet::BuildTree() { return ProgramSet(); }

std::optional<ProgramSet> ProgramSet::Staged(std::string& why) {
  const char* stage = std::getenv("CHIPTOOLS_STAGE_PREFIX");
  if (stage == nullptr || *stage == '\0') {
    why = "CHIPTOOLS_STAGE_PREFIX is not set: no staged install to test";
    return std::nullopt;
  }
  // Every required entry is checked before anything is copied, so an incomplete stage is reported
  // by the first missing name.
  for (const char* name : StagedPrograms) {
    if (!fs::exists(fs::path(stage) / name)) {
      why = std::string("no staged install at ") + stage + " (missing " + name +
            "): run `cmake --install build --prefix " + stage + "` first, as scripts/test does";
      return std::nullopt;
    }
  }
  ProgramSet set;
  set.copy_ = std::make_shared<testsupport::TempDir>();
  set.prefix_ = set.copy_->path() / "prefix";
  // copy_symlinks copies links as links rather than the files they point to.
  fs::copy(stage, set.prefix_, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  return set;
}

std::optional<ProgramSet> ProgramSet::FromEnvironment(std::string& why) {
  const char* stage = std::getenv("CHIPTOOLS_STAGE_PREFIX");
  if (stage == nullptr || *stage == '\0') return BuildTree();
  return Staged(why);
}

fs::path ProgramSet::program(const std::string& name) const {
  if (!prefix_.empty()) return prefix_ / "bin" / name;
  static const std::map<std::string, fs::path> built{
#ifdef BUILT_BRENNIK_CLI
      {"brennik-cli", BUILT_BRENNIK_CLI},
#endif
#ifdef BUILT_BRENNIK
      {"brennik", BUILT_BRENNIK},
#endif
#ifdef BUILT_VESTRAL
      {"vestral", BUILT_VESTRAL},
#endif
#ifdef BUILT_ISP_LOADER_EMULATOR
      {"isp-loader-emulator", BUILT_ISP_LOADER_EMULATOR},
#endif
  };
  const auto found = built.find(name);
  // A name the build did not define a macro for yields a path under /nonexistent, so running it
  // fails.
  return found == built.end() ? fs::path("/nonexistent") / name : found->second;
}

}  // namespace installed
