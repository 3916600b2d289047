#pragma once
// The check every test that drives the programmer emulator ends with: each
// transfer the protocol does not define, and whatever the host left unread,
// fails the test. A test that provokes a violation on purpose takes it off
// the model first (ProgrammerModel::takeViolations()) and asserts it.
#include <gtest/gtest.h>

#include <string>

#include "emulators/programmer/programmer_model.h"

namespace testsupport {

inline void ExpectNoViolations(programmer_emu::ProgrammerModel& model, const std::string& which = "programmer") {
  for (const std::string& v : model.endOfSession()) ADD_FAILURE() << which << " saw a protocol violation: " << v;
}

}  // namespace testsupport
