#pragma once
// The read or write step of the run: called once the security check has let
// it through (Run::securityState), after "Transmitting intel hex file:" in
// the write path. Reads the chip into the HEX file when settings().ReadTarget
// is not 0, else loads, sends and (with -v) verifies the HEX file.
#include "vestral/core/output_file.h"
#include "vestral/core/readback.h"
#include "vestral/core/run.h"
#include "vestral/core/temp_file.h"
#include "vestral/core/transmission.h"

namespace vestral {

// What the step needs beyond the run. Files left null use the
// standard-library fallbacks; the program passes its platform layers.
struct ImageStepServices {
  TempFiles* tempFiles = nullptr;
  OutputFiles* outputFiles = nullptr;
  TransmissionTimeouts transmission;
  ReadbackTimeouts readback;
};

// Returns an exit code (exit_code::Ok when all went well; BadHexFile,
// VerifyFailed, Aborted). Throws RunError, PortError or std::runtime_error
// (file errors) to end the run through the error line; the transfer file is
// removed on every path.
int runImageStep(Run& run);
int runImageStep(Run& run, const ImageStepServices& services);

}  // namespace vestral
