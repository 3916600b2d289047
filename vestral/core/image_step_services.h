#pragma once
// What the read or write step needs beyond the link and the console: where
// the transfer records go on their way to the port, how a read is saved,
// and the time-outs of its waits. The program passes its platform layers;
// tests may pass the same layers pointed at their own directories.
#include "vestral/core/output_file.h"
#include "vestral/core/progress.h"
#include "vestral/core/readback.h"
#include "vestral/core/temp_file.h"
#include "vestral/core/transmission.h"

namespace vestral {

struct ImageStepServices {
  // Both outlive the run. A run without them stops with an error line
  // before it touches any file.
  TempFiles* tempFiles = nullptr;
  OutputFiles* outputFiles = nullptr;
  TransmissionTimeouts transmission;
  ReadbackTimeouts readback;
  // Hears how the transmission, a read-back and a verification go; none:
  // nothing is told.
  Progress* progress = nullptr;
};

}  // namespace vestral
