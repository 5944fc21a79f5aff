/*
 * Passes a list of paths between two processes of one user over a UNIX stream socket. The server
 * binds the socket in its constructor and runs Serve on its own thread, which accepts one
 * connection at a time; TakeOne reads and checks the list, calls the handler and answers with one
 * byte. The sender builds the whole message before it connects, then checks the peer, writes and
 * waits for that byte. An eventfd ends the thread: the destructor signals it, joins, and only then
 * closes the descriptors.
 */
#include "platform/InstanceChannel.h"

#include "platform/SingleInstance.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One message: the magic, the number of paths, then each path as its length and its bytes.
constexpr char kMagic[4] = {'T', 'S', 'R', '1'};
constexpr char kTaken = 'A';
constexpr std::uint32_t kMaxPaths = 65536;
constexpr std::uint32_t kMaxPathBytes = 65536;
// Limits the bytes of all paths together, without their length fields.
constexpr std::size_t kMaxMessageBytes = 16u << 20;
constexpr int kReadTimeoutMs = 3000; // a start that connects and then says nothing

// Empty when there is no usable path. sun_path holds 108 bytes on Linux and needs one for the NUL,
// so a path of 107 bytes fits and one of 108 does not.
std::string SocketPath(const std::string& name, const std::string& folder)
{
    const std::string dir = folder.empty() ? SingleInstance::DefaultFolder() : folder;
    if (dir.empty() || name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string path = dir + "/" + name + ".sock";
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

sockaddr_un Address(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the NUL too; this stays in bounds only because SocketPath has limited the length.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool PeerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           credentials.uid == geteuid();
}

// Waits for fd to be ready (POLLIN or POLLOUT) until the deadline in ms from now.
bool WaitReady(int fd, short events, int timeoutMs)
{
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = poll(&p, 1, timeoutMs);
        // An error or hang-up reported without the awaited event counts as not ready.
        if (n > 0)
            return (p.revents & events) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

// True only when all size bytes have arrived; a peer that closes early makes it fail. timeoutMs
// applies to each wait, not to the whole transfer.
bool ReadExactly(int fd, void* data, std::size_t size, int timeoutMs)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (!WaitReady(fd, POLLIN, timeoutMs))
            return false;
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::string& data, int timeoutMs)
{
    std::size_t done = 0;
    while (done < data.size()) {
        if (!WaitReady(fd, POLLOUT, timeoutMs))
            return false;
        // With MSG_NOSIGNAL a peer that has gone away gives an error here instead of a SIGPIPE,
        // which would end the process by default.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Host byte order will do, since both ends run on the same machine.
void AppendNumber(std::string& out, std::uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

InstanceChannelServer::InstanceChannelServer(const std::string& name, Handler handler,
                                             const std::string& folder)
    : m_handler(std::move(handler)), m_path(SocketPath(name, folder))
{
    if (m_path.empty())
        return;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // The guard's holder owns the name: a socket left by an instance that crashed goes.
    ::unlink(m_path.c_str());
    const sockaddr_un address = Address(m_path);
    // The mask belongs to the whole process, so it is put back right after bind().
    const mode_t oldMask = umask(0177); // the socket is made 0600
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(oldMask);
    if (!bound || listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        ::close(fd);
        ::unlink(m_path.c_str());
        return;
    }
    // Set only once everything else has succeeded: Listening() and the destructor take a value of
    // 0 or more to mean that socket, eventfd and thread all exist. It must precede the thread,
    // which reads it.
    m_listenFd = fd;
    m_thread = std::thread([this] { Serve(); });
}

InstanceChannelServer::~InstanceChannelServer()
{
    if (m_listenFd < 0)
        return;
    const std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    // The thread still polls both descriptors, so they may be closed only after the join. A
    // connection being served is finished first.
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFd);
    ::unlink(m_path.c_str());
}

void InstanceChannelServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The wake-up is looked at first, so stopping goes ahead of connections still waiting.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int connection = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        TakeOne(connection);
        ::close(connection);
    }
}

void InstanceChannelServer::TakeOne(int connection)
{
    if (!PeerIsThisUser(connection))
        return; // another user's process: not a word taken, not a word said
    char magic[sizeof kMagic];
    std::uint32_t count = 0;
    if (!ReadExactly(connection, magic, sizeof magic, kReadTimeoutMs) ||
        std::memcmp(magic, kMagic, sizeof kMagic) != 0 ||
        !ReadExactly(connection, &count, sizeof count, kReadTimeoutMs) || count > kMaxPaths)
        return;
    std::vector<std::string> paths;
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        // The length is checked before the string is allocated, so a false length cannot claim
        // more than kMaxPathBytes at once. The running total is checked at each path, long before
        // it could overflow.
        if (!ReadExactly(connection, &length, sizeof length, kReadTimeoutMs) || length == 0 ||
            length > kMaxPathBytes || (total += length) > kMaxMessageBytes)
            return;
        std::string path(length, '\0');
        if (!ReadExactly(connection, path.data(), length, kReadTimeoutMs) ||
            path.find('\0') != std::string::npos)
            return;
        paths.push_back(std::move(path));
    }
    // A count of 0 is valid and hands over an empty list. The answer follows only after the
    // handler has returned, so a slow handler keeps the sender waiting.
    if (m_handler)
        m_handler(std::move(paths));
    WriteAll(connection, std::string(1, kTaken), kReadTimeoutMs);
}

bool SendToRunningInstance(const std::string& name, const std::vector<std::string>& paths,
                           const std::string& folder, int timeoutMs)
{
    const std::string path = SocketPath(name, folder);
    if (path.empty() || paths.size() > kMaxPaths)
        return false;
    std::string message(kMagic, sizeof kMagic);
    AppendNumber(message, static_cast<std::uint32_t>(paths.size()));
    for (const std::string& p : paths) {
        // These are the limits TakeOne applies; a list it would drop is refused before connecting.
        if (p.empty() || p.size() > kMaxPathBytes || p.find('\0') != std::string::npos)
            return false;
        AppendNumber(message, static_cast<std::uint32_t>(p.size()));
        message += p;
    }
    // The magic, the count and one length per path come on top of the path bytes: two paths of 10
    // and 20 bytes make 4 + 12 + 30 = 46.
    if (message.size() > kMaxMessageBytes + sizeof kMagic + 4 * (paths.size() + 1))
        return false;

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_un address = Address(path);
    bool taken = false;
    // The peer's user is checked before the first byte is written, so a foreign listener learns no
    // path.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && PeerIsThisUser(fd) &&
        WriteAll(fd, message, timeoutMs)) {
        char answer = 0;
        taken = ReadExactly(fd, &answer, 1, timeoutMs) && answer == kTaken;
    }
    ::close(fd);
    return taken;
}
