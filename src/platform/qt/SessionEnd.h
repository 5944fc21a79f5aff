// The end of the user's session, for a window that must keep its state: the session manager's
// request to save (logout), and SIGTERM or SIGHUP (a logout without a session manager, a shutdown,
// a closed terminal). The handler runs on the UI thread from the event loop, never inside a
// signal handler.
#pragma once

#include <functional>

enum class SessionEnd {
    SaveRequested, // the session manager asks for the state to be saved; the session may go on
    Terminating,   // the process is asked to end
};

// Installs the handler (replacing the previous one; an empty function removes it). The first call
// also installs the signal handlers for SIGTERM and SIGHUP, which stay: a signal without a handler
// then ends the process as it would have by default. UI thread only.
void WatchSessionEnd(std::function<void(SessionEnd)> handler);
