#pragma once
// Single-record commands: full chip erase, lock level, the software security
// byte and the boot status byte.
#include "vestral/core/run.h"

namespace vestral {

// Erases the whole chip; reports completion whatever the answer. The
// answer is judged as SetLockLevel's is.
void EraseChip(Run& run);
// Sends the lock record of settings().LockLevel (2 or 3). A "P" answer
// records exit_code::Locked; one with neither "." nor "P" (or none)
// exit_code::NotConfirmed.
void SetLockLevel(Run& run);
// Reads the security byte: 'R', 'W' or '.'. Throws RunError when the answer
// holds no readable byte.
char ReadSecurityState(Run& run);
// Sets the boot status byte to 00h; its answer is judged as SetLockLevel's is.
void SetBootStatusByte(Run& run);

}  // namespace vestral
