#pragma once
// The programs under test. Unset CHIPTOOLS_STAGE_PREFIX: the build tree's.
// Set: those of a staged install (cmake --install build --prefix DIR), first
// copied away from the build tree so that nothing they do can lean on it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "testsupport/temp_dir.h"

namespace installed {

class ProgramSet {
 public:
  // The build tree's programs (their paths as the build made them).
  static ProgramSet BuildTree();
  // A copy of the staged prefix named by CHIPTOOLS_STAGE_PREFIX; nullopt with
  // `why` filled when that is unset or holds no installed programs.
  static std::optional<ProgramSet> Staged(std::string& why);
  // The one the environment asks for: staged when CHIPTOOLS_STAGE_PREFIX is set.
  static std::optional<ProgramSet> FromEnvironment(std::string& why);

  std::filesystem::path program(const std::string& name) const;
  // The copied prefix; empty for the build tree.
  const std::filesystem::path& prefix() const { return prefix_; }
  bool staged() const { return copy_ != nullptr; }

 private:
  std::shared_ptr<testsupport::TempDir> copy_;  // shared: a set is handed to every test of a suite
  std::filesystem::path prefix_;
};

// The names the stage must hold.
inline constexpr const char* StagedPrograms[] = {"bin/brennik-cli", "bin/brennik", "bin/vestral",
                                                 "bin/isp-loader-emulator", "share/brennik/chips.db"};

}  // namespace installed
