// The named single-instance guard: an advisory lock on a file in the user's runtime folder. The
// kernel drops the lock with the process, so an instance that crashed never blocks a new start.
#pragma once

#include <string>

class SingleInstance {
public:
    enum class State {
        Acquired,       // this process is the only instance
        AlreadyRunning, // another process holds the guard
        NoGuard,        // the lock file could not be made: go on without a guard
    };

    // name: the guard's name ("Tessaro"). folder: where the lock file lives; empty means
    // $XDG_RUNTIME_DIR, or /tmp/tessaro-<uid> (made private to the user) when that is not set.
    explicit SingleInstance(const std::string& name, const std::string& folder = {});
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State state() const { return m_state; }
    // Gives the guard up early (the destructor does it otherwise).
    void Release();
    // The folder used when none is given.
    static std::string DefaultFolder();

private:
    int m_fd = -1;
    State m_state = State::NoGuard;
};
