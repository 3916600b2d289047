#pragma once
// The check every rig around the boot-loader emulator makes when it goes:
// a transfer the protocol does not define fails the test, unless the test
// provokes it on purpose and says so (violationsExpected).
#include <gtest/gtest.h>

#include "emulators/isp_loader/loader_engine.h"

namespace vestral::testing {

inline void expectNoViolations(const isp_loader::LoaderEngine& engine, bool violationsExpected) {
  if (violationsExpected) return;
  for (const std::string& what : engine.violations()) ADD_FAILURE() << "boot-loader emulator: protocol violation: " << what;
}

// An engine a test drives by hand, with the same check when it goes.
class CheckedLoaderEngine final : public isp_loader::LoaderEngine {
 public:
  using LoaderEngine::LoaderEngine;
  ~CheckedLoaderEngine() override { expectNoViolations(*this, violationsExpected); }
  CheckedLoaderEngine(const CheckedLoaderEngine&) = delete;
  CheckedLoaderEngine& operator=(const CheckedLoaderEngine&) = delete;
  bool violationsExpected = false;  // the test breaks the protocol on purpose
};

}  // namespace vestral::testing
