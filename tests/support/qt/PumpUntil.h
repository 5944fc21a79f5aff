// Waiting on the UI thread for something the message loop brings about.
#pragma once

#include <functional>

namespace tessaro::test {

// Runs the UI thread's queue until the condition holds (true) or five seconds pass (false).
bool PumpUntil(const std::function<bool()>& condition);

} // namespace tessaro::test
