// The batch worker: one run over a snapshot of the job list, one output file per waiting item.
#pragma once

#include <cstdint>
#include <string>

#include "core/ErrorMessages.h"
#include "core/FilePipeline.h"
#include "core/IBatchOwner.h"
#include "core/JobModel.h"
#include "core/Permissions.h"
#include "core/TimeSuffix.h"

namespace core {

// The thread procedure of one run. Takes copies of the owner's settings and list, writes one
// output per item in WaitingConversion, reports every state change with the owner's
// ItemStateChanged, asks and reports through its typed hooks (AskOverwrite, GoOnAfterFailure, ...)
// and its message boxes, and ends with WM_RUN_STATE, RunFinished and ResetRunStates. RunFinished
// gets how many of the items that were waiting at the start were not converted (failed, declined
// by the engine's load, or not reached after the run ended early). A cancelled run, also one
// ended by the answer Cancel or by GoOnAfterFailure, ends without RunFinished. Returns 0.
//
// The engine's work on the files (load, Producer, protection, the whole output written without a
// name) runs ahead on options.jobs threads (FilePipeline); everything the owner sees of a file
// (its states, the questions and messages, the name that makes its output appear) happens on
// this thread in list order, exactly as with one job. A cancel or an early end discards every
// file prepared ahead and leaves no temporary file.
// Start it through BatchRunner so that only one worker is alive at a time.
int BatchWorker(IBatchOwner& owner, const PipelineOptions& options = {});

// A run that writes nothing: takes the same snapshot as BatchWorker, names each waiting item's
// output exactly as BatchWorker would (time suffix, "_2" for names taken by an earlier item, the
// rule that never replaces a source) and asks about an existing file as it would, then tells the
// owner through OutputPlanned instead of preparing or writing anything. Shows no end-of-run
// notice; ends with WM_RUN_STATE and ResetRunStates. Returns 0.
int PlanRun(IBatchOwner& owner);

} // namespace core
