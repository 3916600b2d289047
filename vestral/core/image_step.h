#pragma once
// The read or write step of the run: called once the security check has let
// it through (Run::securityState), after "Transmitting intel hex file:" in
// the write path. Reads the chip into the HEX file when settings().ReadTarget
// is not 0, else loads, sends and (with -v) verifies the HEX file. The files
// go through the layers of run.services().
#include "vestral/core/run.h"

namespace vestral {

// Returns an exit code (exit_code::Ok when all went well; BadHexFile,
// VerifyFailed, Aborted). Throws RunError, PortError or std::runtime_error
// (file errors) to end the run through the error line; the transfer file is
// removed on every path.
int runImageStep(Run& run);

}  // namespace vestral
