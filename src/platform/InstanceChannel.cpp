/*
 * Lets a newly started program pass file paths to the instance already running for the same user,
 * over a Unix domain socket in a folder both sides agree on. The running side binds the socket and
 * serves it from one thread, which gathers each connection's bytes until a whole message is there,
 * calls the handler and answers with a single byte. The starting side connects, writes one message
 * and waits for that byte, all under one deadline. Both sides check the other's user id and apply
 * the same size limits. The server unlinks whatever lies at the socket's path, so it may be built
 * only by the process that holds the instance name.
 */
#include "platform/InstanceChannel.h"

#include "platform/SingleInstance.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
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
// Counts the bytes of the paths alone; the four-byte length before each path is not included, on
// either side.
constexpr std::size_t kMaxMessageBytes = 16u << 20;
constexpr char kRefused = 'R';

// Gives an empty string where no socket can be used, which callers take as "no channel". A slash
// in the name would lead out of the folder. The size test is strict because sun_path must also
// hold the closing NUL: with its 108 bytes on Linux, a path of 107 passes and one of 108 does not.
std::string SocketPath(const std::string& name, const std::string& folder)
{
    const std::string dir = folder.empty() ? SingleInstance::DefaultFolder() : folder;
    if (dir.empty() || name.empty() || name.find('/') != std::string::npos)
        return {};
    const std::string path = dir + "/" + name + ".sock";
    return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

// Needs a path from SocketPath that is not empty: the copy takes the NUL along and does not check
// the size again.
sockaddr_un Address(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The kernel supplies these credentials, so the other process cannot choose what they say.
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
        if (n > 0)
            return (p.revents & events) != 0;
        if (n == 0 || errno != EINTR)
            return false;
    }
}

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Less than a whole
// millisecond counts as 0, and the upper bound keeps the value within an int.
int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

bool ReadExactly(int fd, void* data, std::size_t size, Clock::time_point deadline)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (!WaitReady(fd, POLLIN, MsLeft(deadline)))
            return false;
        // A result of 0 means the peer closed before all bytes came, which is a failure here;
        // EAGAIN after a successful poll only means waiting again.
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, const std::string& data, Clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < data.size()) {
        if (!WaitReady(fd, POLLOUT, MsLeft(deadline)))
            return false;
        // A send may take only part of the data, so done moves on by what was accepted.
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the process.
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Copied rather than cast, as the position need not be aligned. Numbers travel in the machine's
// own byte order, which suffices because both ends run on the same machine. The caller must have
// checked that four bytes are there.
std::uint32_t NumberAt(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// One connection of the running side: what has arrived, and how far it has been read.
struct Connection {
    int fd = -1;
    // Set once on accept and not extended by arriving data, so a peer that sends a byte now and
    // then cannot hold its place.
    Clock::time_point deadline;
    std::string bytes;
    bool haveHeader = false;
    std::uint32_t count = 0;
    // Sum of the lengths of the paths taken so far, held against kMaxMessageBytes.
    std::size_t total = 0;
    std::vector<std::string> paths;

    enum class Step { NeedMore, Complete, Broken };
    // Takes what has arrived as far as it goes; a broken message ends the connection unanswered.
    Step Read()
    {
        // Offset of the first byte not yet consumed; everything before it is erased on the way
        // out, so the next call starts at a header, a length or a path's length again.
        std::size_t at = 0;
        Step step = Step::NeedMore;
        for (;;) {
            if (!haveHeader) {
                if (bytes.size() - at < sizeof kMagic + 4)
                    break;
                if (std::memcmp(bytes.data() + at, kMagic, sizeof kMagic) != 0) {
                    step = Step::Broken;
                    break;
                }
                count = NumberAt(bytes, at + sizeof kMagic);
                if (count > kMaxPaths) {
                    step = Step::Broken;
                    break;
                }
                haveHeader = true;
                at += sizeof kMagic + 4;
            }
            // Tested before a length is read, so a message with a count of 0 is complete right
            // after its header.
            if (paths.size() == count) {
                step = Step::Complete;
                break;
            }
            if (bytes.size() - at < 4)
                break;
            const std::uint32_t length = NumberAt(bytes, at);
            // Judged from the announced length, before the path's bytes are waited for, so an
            // oversized path is refused without being buffered whole.
            if (length == 0 || length > kMaxPathBytes || (total += length) > kMaxMessageBytes) {
                step = Step::Broken;
                break;
            }
            // Example: the path "/a" makes a message of 4 + 4 + 4 + 2 = 14 bytes. If 12 have
            // arrived, the header is consumed, length is 2 and 0 bytes follow it; total returns to
            // 0 and the four length bytes stay for the next call, which adds the 2 again.
            if (bytes.size() - at - 4 < length) {
                total -= length; // counted again once it is all there
                break;
            }
            std::string path = bytes.substr(at + 4, length);
            if (path.find('\0') != std::string::npos) {
                step = Step::Broken;
                break;
            }
            paths.push_back(std::move(path));
            at += 4 + length;
        }
        bytes.erase(0, at);
        return step;
    }
};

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
    // Not blocking: the serving thread accepts until the queue is empty.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    // The guard's holder owns the name: a socket left by an instance that crashed goes.
    ::unlink(m_path.c_str());
    const sockaddr_un address = Address(m_path);
    const mode_t oldMask = umask(0177); // the socket is made 0600
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    umask(oldMask);
    if (!bound || listen(fd, 64) != 0) {
        ::close(fd);
        return;
    }
    // Gives the destructor a descriptor that wakes the serving thread out of a poll without a
    // timeout.
    m_wakeFd = eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        ::close(fd);
        ::unlink(m_path.c_str());
        return;
    }
    // Set only when everything else has succeeded, since the destructor takes a negative value as
    // "no thread to stop". Both descriptors must be in place before the thread starts, because
    // Serve reads them.
    m_listenFd = fd;
    m_thread = std::thread([this] { Serve(); });
}

InstanceChannelServer::~InstanceChannelServer()
{
    if (m_listenFd < 0)
        return;
    // The order matters: wake the thread, wait for it, and only then close the descriptors it
    // polls. A handler still running is waited for.
    const std::uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakeFd);
    ::unlink(m_path.c_str());
}

void InstanceChannelServer::Serve()
{
    std::vector<Connection> open;
    auto end = [&open](std::size_t i) {
        ::close(open[i].fd);
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        // Beyond the limit, new starts wait in the listen queue until a connection ends.
        const bool room = open.size() < static_cast<std::size_t>(kMaxConnections);
        // Slot 0 is the wake descriptor, slot 1 the listening socket, and connection i sits at i +
        // 2. poll skips a negative descriptor, which is how a full server stops looking at new
        // starts.
        std::vector<pollfd> fds = {{m_wakeFd, POLLIN, 0}, {room ? m_listenFd : -1, POLLIN, 0}};
        int timeout = -1;
        for (const Connection& c : open) {
            fds.push_back({c.fd, POLLIN, 0});
            const int left = MsLeft(c.deadline);
            // The nearest deadline decides: with 900, 40 and 2000 ms left, poll waits at most 40.
            // Without connections it stays -1 and poll waits until something happens.
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[0].revents != 0)
            break;

        // From the last, so that an ended connection takes no other's place in fds.
        for (std::size_t i = open.size(); i-- > 0;) {
            Connection& c = open[i];
            if ((fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char chunk[65536];
                const ssize_t n = recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                if (n < 0 && (errno == EINTR || errno == EAGAIN))
                    continue;
                if (n <= 0) {
                    end(i); // closed or failed before its message was whole
                    continue;
                }
                c.bytes.append(chunk, static_cast<std::size_t>(n));
                const Connection::Step step = c.Read();
                if (step == Connection::Step::Broken) {
                    end(i);
                    continue;
                }
                if (step == Connection::Step::Complete) {
                    // Only absolute paths: a relative one would be read against this instance's
                    // current folder, not the one of the start that named it.
                    const bool absolute = std::all_of(c.paths.begin(), c.paths.end(),
                                                      [](const std::string& p) { return p.front() == '/'; });
                    bool taken = false;
                    if (absolute && m_handler) {
                        // The handler runs on this thread, so other connections wait while it
                        // works. An exception leaving the thread would end the process; it becomes
                        // a refusal instead.
                        try {
                            taken = m_handler(std::move(c.paths));
                        } catch (...) {
                            taken = false;
                        }
                    }
                    const char answer = taken ? kTaken : kRefused;
                    (void)send(c.fd, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    end(i);
                    continue;
                }
            }
            if (MsLeft(c.deadline) == 0)
                end(i); // too slow: its whole message had the deadline
        }

        // New connections are added only after the loop above, as they have no slot in this
        // round's fds.
        if (room && (fds[1].revents & POLLIN) != 0) {
            while (open.size() < static_cast<std::size_t>(kMaxConnections)) {
                const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                if (!PeerIsThisUser(fd)) {
                    ::close(fd); // another user's process: not a word taken, not a word said
                    continue;
                }
                Connection c;
                c.fd = fd;
                c.deadline = Clock::now() + std::chrono::milliseconds(kMessageDeadlineMs);
                open.push_back(std::move(c));
            }
        }
    }
    // Starts still waiting when the server stops see their connection close without an answer.
    for (const Connection& c : open)
        ::close(c.fd);
}

namespace {

// A connection to the socket at path, or -1. A full listen queue is tried again until the
// deadline; a socket that another user listens on is not connected to.
int Connect(const std::string& path, Clock::time_point deadline)
{
    const sockaddr_un address = Address(path);
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -1;
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return fd;
        const int error = errno;
        ::close(fd);
        // EAGAIN is what a full listen queue gives on a non-blocking Unix socket. Other errors,
        // such as no socket at the path or nobody listening on it, will not pass by waiting and
        // end the attempt at once.
        if ((error != EAGAIN && error != EINTR) || MsLeft(deadline) == 0)
            return -1;
        ::usleep(20000);
    }
}

} // namespace

HandOverAnswer HandToRunningInstance(const std::string& name, const std::vector<std::string>& paths,
                                     const std::string& folder, int timeoutMs)
{
    // One deadline for connecting, writing and waiting for the answer, so the handler's time on
    // the other side counts too.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const std::string path = SocketPath(name, folder);
    if (path.empty() || paths.size() > kMaxPaths)
        return HandOverAnswer::NoAnswer;
    std::string message(kMagic, sizeof kMagic);
    AppendNumber(message, static_cast<std::uint32_t>(paths.size()));
    std::size_t total = 0;
    for (const std::string& p : paths) {
        // The same rules the running side applies, checked before connecting, so that one
        // unsuitable path stops the whole hand-over with nothing sent.
        if (p.empty() || p.front() != '/' || p.size() > kMaxPathBytes || p.find('\0') != std::string::npos ||
            (total += p.size()) > kMaxMessageBytes)
            return HandOverAnswer::NoAnswer;
        AppendNumber(message, static_cast<std::uint32_t>(p.size()));
        message += p;
    }

    const int fd = Connect(path, deadline);
    if (fd < 0)
        return HandOverAnswer::NoAnswer;
    HandOverAnswer result = HandOverAnswer::NoAnswer;
    char answer = 0;
    // The peer is checked before the first byte is written, so no path reaches another user's
    // process. NoAnswer after a full write does not prove that the paths were not taken: the
    // answer may only have come too late.
    if (PeerIsThisUser(fd) && WriteAll(fd, message, deadline) && ReadExactly(fd, &answer, 1, deadline)) {
        if (answer == kTaken)
            result = HandOverAnswer::Taken;
        else if (answer == kRefused)
            result = HandOverAnswer::Refused;
    }
    ::close(fd);
    return result;
}

bool SendToRunningInstance(const std::string& name, const std::vector<std::string>& paths,
                           const std::string& folder, int timeoutMs)
{
    // Refused and NoAnswer both become false; a caller that must tell them apart needs
    // HandToRunningInstance.
    return HandToRunningInstance(name, paths, folder, timeoutMs) == HandOverAnswer::Taken;
}
