// Hands the paths of a later start to the instance that is already running: a local (UNIX)
// socket beside the single-instance lock, "<name>.sock" in the same private per-user folder.
//
// Both ends check the other's user through the kernel (SO_PEERCRED): the running instance takes
// nothing from another user's process, and a later start gives nothing to a socket that another
// user made. A connection carries one list of absolute paths (an empty list asks the running
// instance only to come to the front); the running instance answers once its handler has taken
// or refused them.
//
// The running side serves several connections at once on one thread, and gives each a deadline
// for its whole message: a start that connects and then says nothing, or one byte at a time,
// is dropped at its deadline and holds up nobody else.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

// The running instance's side.
class InstanceChannelServer {
public:
    // Called on the channel's own thread with each list of paths a later start hands over; true
    // when they are taken (the later start then ends quietly), false when they are refused.
    using Handler = std::function<bool(std::vector<std::string> paths)>;

    // Listens on <folder>/<name>.sock; folder empty means SingleInstance::DefaultFolder(). Only
    // the holder of the single-instance guard may listen: an old socket of that name is replaced.
    // Listening() tells whether it worked; without it later starts simply find no one.
    InstanceChannelServer(const std::string& name, Handler handler, const std::string& folder = {});
    // Stops listening and removes the socket.
    ~InstanceChannelServer();
    InstanceChannelServer(const InstanceChannelServer&) = delete;
    InstanceChannelServer& operator=(const InstanceChannelServer&) = delete;

    bool Listening() const { return m_listenFd >= 0; }

    // The time a connection has for its whole message, and how many are served at once (more
    // wait to be accepted).
    static constexpr int kMessageDeadlineMs = 3000;
    static constexpr int kMaxConnections = 16;

private:
    void Serve();

    Handler m_handler;
    std::string m_path;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
};

enum class HandOverAnswer {
    Taken,    // the running instance took the paths
    Refused,  // it answered that it cannot take them now
    NoAnswer, // no channel, another user's channel, or no answer in time
};

// The later start's side: hands the paths to the running instance and waits up to timeoutMs in
// all for its answer. Every path must be absolute (the running instance has another current
// folder); a list with a relative or an empty path is not sent (NoAnswer).
HandOverAnswer HandToRunningInstance(const std::string& name, const std::vector<std::string>& paths,
                                     const std::string& folder = {}, int timeoutMs = 5000);
// The same, true only when the paths were taken.
bool SendToRunningInstance(const std::string& name, const std::vector<std::string>& paths,
                           const std::string& folder = {}, int timeoutMs = 5000);
