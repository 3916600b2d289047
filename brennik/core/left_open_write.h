#pragma once
// The first operation of a run starts by finishing a write that a killed
// run left open on this programmer, as its record says, and logs it.
#include "brennik/core/operation_log.h"
#include "brennik/core/transport.h"

namespace brennik {

void FinishLeftOpenWrite(Transport& transport, OperationLog& log);

}  // namespace brennik
