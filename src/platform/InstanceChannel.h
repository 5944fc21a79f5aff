// Hands the paths of a later start to the instance that is already running: a local (UNIX)
// socket beside the single-instance lock, "<name>.sock" in the same private per-user folder.
//
// Both ends check the other's user through the kernel (SO_PEERCRED): the running instance takes
// nothing from another user's process, and a later start gives nothing to a socket that another
// user made. A connection carries one list of paths; the running instance answers once it has
// taken them.
#pragma once

#include <functional>
#include <string>
#include <thread>
#include <vector>

// The running instance's side.
class InstanceChannelServer {
public:
    // Called on the channel's own thread with each list of paths a later start hands over.
    using Handler = std::function<void(std::vector<std::string> paths)>;

    // Listens on <folder>/<name>.sock; folder empty means SingleInstance::DefaultFolder(). Only
    // the holder of the single-instance guard may listen: an old socket of that name is replaced.
    // Listening() tells whether it worked; without it later starts simply find no one.
    InstanceChannelServer(const std::string& name, Handler handler, const std::string& folder = {});
    // Stops listening and removes the socket.
    ~InstanceChannelServer();
    InstanceChannelServer(const InstanceChannelServer&) = delete;
    InstanceChannelServer& operator=(const InstanceChannelServer&) = delete;

    bool Listening() const { return m_listenFd >= 0; }

private:
    void Serve();
    void TakeOne(int connection);

    Handler m_handler;
    std::string m_path;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::thread m_thread;
};

// The later start's side: hands the paths to the running instance and waits up to timeoutMs for
// its answer. True when the running instance took them; false when there is no channel, it
// belongs to another user, or no answer came.
bool SendToRunningInstance(const std::string& name, const std::vector<std::string>& paths,
                           const std::string& folder = {}, int timeoutMs = 5000);
