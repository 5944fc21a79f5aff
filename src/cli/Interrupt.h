// Ctrl-C and the other signals that end a run (SIGINT, SIGTERM, SIGHUP), handled like the Cancel
// button: the file being written is finished, and nothing further is started.
#pragma once

#include "core/JobModel.h"

namespace cli {

// Installs the handlers. The first signal records itself (InterruptSignal) and clears the
// attached Running flag; a second one ends the program at once, by the signal's default action.
void InstallInterruptHandlers();

// The flag a signal clears while a run is going on; null detaches it. Set it before the run
// starts and check InterruptSignal after, so that a signal in between is not lost.
void AttachRunningFlag(RunningFlag* running);

// The first signal that arrived, 0 when none did. Safe to poll from any thread.
int InterruptSignal();

} // namespace cli
