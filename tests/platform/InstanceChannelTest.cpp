// The channel from a later start to the running instance: paths arrive whole and in order, only
// between processes of the same user, and nothing a stranger or a broken start sends is taken.
#include "platform/InstanceChannel.h"

#include "support/Process.h"
#include "support/Skip.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using tessaro::test::TempDir;

namespace {

// Records what the running side took.
struct Taken {
    std::mutex mutex;
    std::vector<std::vector<std::string>> lists;
    bool answer = true; // what the running side answers: taken or refused

    InstanceChannelServer::Handler Handler()
    {
        return [this](std::vector<std::string> paths) {
            std::lock_guard<std::mutex> lock(mutex);
            lists.push_back(std::move(paths));
            return answer;
        };
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lists.size();
    }
};

// Runs body in a child process as the unprivileged user "nobody"; its exit code.
int AsNobody(const std::function<int()>& body)
{
    const passwd* nobody = getpwnam("nobody");
    if (nobody == nullptr)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(90);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(InstanceChannel, PathsArriveWholeAndInOrder)
{
    TempDir dir;
    Taken taken;
    InstanceChannelServer server("Tessaro", taken.Handler(), dir.path().string());
    ASSERT_TRUE(server.Listening());
    struct stat st {};
    ASSERT_EQ(lstat((dir / "Tessaro.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::vector<std::string> first = {"/home/u/a.pdf", "/home/u/报告 2024/", "/tmp/ファイル name.PDF"};
    const std::vector<std::string> second = {"/" + std::string(5000, 'x')};
    EXPECT_TRUE(SendToRunningInstance("Tessaro", first, dir.path().string()));
    EXPECT_TRUE(SendToRunningInstance("Tessaro", second, dir.path().string()));
    ASSERT_EQ(taken.Count(), 2u);
    EXPECT_EQ(taken.lists[0], first);
    EXPECT_EQ(taken.lists[1], second);
}

TEST(InstanceChannel, NoRunningInstanceOrUnusablePathsAreNotTaken)
{
    TempDir dir;
    EXPECT_FALSE(SendToRunningInstance("Tessaro", {"/a.pdf"}, dir.path().string()));
    Taken taken;
    {
        InstanceChannelServer server("Tessaro", taken.Handler(), dir.path().string());
        ASSERT_TRUE(server.Listening());
        EXPECT_FALSE(SendToRunningInstance("Tessaro", {""}, dir.path().string()));
        EXPECT_FALSE(SendToRunningInstance("Tessaro", {std::string("a\0b", 3)}, dir.path().string()));
        EXPECT_FALSE(SendToRunningInstance("Other", {"/a.pdf"}, dir.path().string()));
    }
    EXPECT_EQ(taken.Count(), 0u);
    // The socket goes with the instance, and a later one replaces what a crash left behind.
    EXPECT_FALSE(std::filesystem::exists(dir / "Tessaro.sock"));
    EXPECT_FALSE(SendToRunningInstance("Tessaro", {"/a.pdf"}, dir.path().string()));
    tessaro::test::TempDir other;
    std::FILE* stale = std::fopen((other / "Tessaro.sock").c_str(), "w");
    ASSERT_NE(stale, nullptr);
    std::fclose(stale);
    InstanceChannelServer again("Tessaro", taken.Handler(), other.path().string());
    EXPECT_TRUE(again.Listening());
    EXPECT_TRUE(SendToRunningInstance("Tessaro", {"/a.pdf"}, other.path().string()));
}

TEST(InstanceChannel, BrokenMessagesAreDroppedAndTheChannelGoesOn)
{
    TempDir dir;
    Taken taken;
    InstanceChannelServer server("Tessaro", taken.Handler(), dir.path().string());
    ASSERT_TRUE(server.Listening());
    const std::string magic = "TSR1";
    auto number = [](std::uint32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
    const std::string messages[] = {
        "",                                                     // connects and closes
        "GET / HTTP/1.0\r\n\r\n",                               // not the channel's magic
        magic + number(1000000),                                // too many paths
        magic + number(1) + number(0),                          // an empty path
        magic + number(1) + number(100) + "short",              // ends inside a path
        magic + number(2) + number(3) + "abc",                  // ends before the second path
        magic + number(1) + number(3) + std::string("a\0b", 3), // a NUL inside a path
    };
    for (const std::string& message : messages) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (dir / "Tessaro.sock").c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(send(fd, message.data(), message.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(message.size()));
        shutdown(fd, SHUT_WR);
        char answer = 0;
        EXPECT_LE(recv(fd, &answer, 1, 0), 0) << "answered a broken message";
        close(fd);
    }
    EXPECT_EQ(taken.Count(), 0u);
    EXPECT_TRUE(SendToRunningInstance("Tessaro", {"/still/works.pdf"}, dir.path().string()));
    EXPECT_EQ(taken.Count(), 1u);
}

TEST(InstanceChannel, AnotherUserIsRefusedBothWays)
{
    if (geteuid() != 0)
        TESSARO_SKIP() << "needs root to act as another user";
    TempDir dir;
    chmod(dir.path().c_str(), 0777);
    // Another user's start is refused by the running instance.
    {
        Taken taken;
        InstanceChannelServer server("Tessaro", taken.Handler(), dir.path().string());
        ASSERT_TRUE(server.Listening());
        chmod((dir / "Tessaro.sock").c_str(), 0666); // even when the socket could be reached
        const std::string folder = dir.path().string();
        EXPECT_EQ(AsNobody([&] { return SendToRunningInstance("Tessaro", {"/x.pdf"}, folder) ? 1 : 0; }), 0);
        EXPECT_EQ(taken.Count(), 0u);
    }
    // A socket that another user listens on is given nothing, and no answer is waited for: the
    // stranger counts the bytes that reach it until the later start hangs up.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string socketPath = (dir / "Tessaro.sock").string();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(90);
        const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
        const bool listening = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                               chmod(socketPath.c_str(), 0666) == 0 && listen(listener, 1) == 0;
        const char byte = listening ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        const int connection = accept(listener, nullptr, nullptr);
        std::size_t received = 0;
        for (;;) {
            pollfd p{connection, POLLIN, 0};
            if (poll(&p, 1, 30000) != 1)
                _exit(2); // still connected: the later start waited for an answer
            char buffer[256];
            const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            received += static_cast<std::size_t>(n);
        }
        _exit(received == 0 ? 0 : 1);
    }
    tessaro::test::ForkedChild child(pid); // killed also when a check below returns early
    close(ready[1]);                       // a child that dies before it writes gives end of file
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_FALSE(SendToRunningInstance("Tessaro", {"/secret/paths.pdf"}, dir.path().string(), 60000));
    const int status = child.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the stranger's socket was given the paths";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the later start waited for the stranger's answer";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(ready[0]);
}

namespace {

// A raw connection to the channel's socket, for what a real later start never sends.
int ConnectRaw(const std::filesystem::path& socket)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string Number(std::uint32_t n)
{
    return std::string(reinterpret_cast<const char*>(&n), 4);
}

} // namespace

TEST(InstanceChannel, TheAnswerSaysTakenOrRefused)
{
    TempDir dir;
    Taken taken;
    InstanceChannelServer server("Tessaro", taken.Handler(), dir.path().string());
    ASSERT_TRUE(server.Listening());
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        bool handlerTakes;
        HandOverAnswer expected;
        bool reachesHandler;
    };
    const Case cases[] = {
        {"taken", {"/a.pdf", "/b/"}, true, HandOverAnswer::Taken, true},
        {"refused by the window", {"/a.pdf"}, false, HandOverAnswer::Refused, true},
        {"no paths: only to the front", {}, true, HandOverAnswer::Taken, true},
        {"a relative path is not sent", {"/a.pdf", "b.pdf"}, true, HandOverAnswer::NoAnswer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        taken.answer = c.handlerTakes;
        const std::size_t before = taken.Count();
        EXPECT_EQ(HandToRunningInstance("Tessaro", c.paths, dir.path().string()), c.expected);
        EXPECT_EQ(SendToRunningInstance("Tessaro", c.paths, dir.path().string()),
                  c.expected == HandOverAnswer::Taken);
        ASSERT_EQ(taken.Count(), before + (c.reachesHandler ? 2u : 0u));
        if (c.reachesHandler) {
            EXPECT_EQ(taken.lists.back(), c.paths);
        }
    }

    // A relative path that another program of the user sends all the same is refused, unread.
    taken.answer = true;
    const std::size_t before = taken.Count();
    const int fd = ConnectRaw(dir / "Tessaro.sock");
    ASSERT_GE(fd, 0);
    const std::string message = "TSR1" + Number(1) + Number(5) + "a.pdf";
    ASSERT_EQ(send(fd, message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
    char answer = 0;
    EXPECT_EQ(recv(fd, &answer, 1, 0), 1);
    EXPECT_EQ(answer, 'R');
    close(fd);
    EXPECT_EQ(taken.Count(), before);
}

// Starts that connect and then send one byte now and then: each is cut off at its deadline, and
// meanwhile a real later start is served at once (it does not wait behind them).
TEST(InstanceChannel, SlowStartsHoldUpNoOtherAndAreCutOff)
{
    TempDir dir;
    Taken taken;
    InstanceChannelServer server("Tessaro", taken.Handler(), dir.path().string());
    ASSERT_TRUE(server.Listening());
    const std::filesystem::path socket = dir / "Tessaro.sock";
    constexpr int kSlow = 4;
    // A message far longer than the deadline allows at a byte per 400 ms.
    const std::string message = "TSR1" + Number(1) + Number(200) + std::string(200, 'x');
    std::atomic<bool> stop{false};
    std::atomic<int> cutOff{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.emplace_back([&] {
            const int fd = ConnectRaw(socket);
            if (fd < 0)
                return;
            for (char byte : message) {
                if (stop.load())
                    break;
                if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) {
                    cutOff.fetch_add(1);
                    break;
                }
                // The channel closes it at its deadline: a read then sees the end.
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 400) == 1) {
                    char answer = 0;
                    if (recv(fd, &answer, 1, 0) <= 0) {
                        cutOff.fetch_add(1);
                        break;
                    }
                }
            }
            close(fd);
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the slow ones are connected first
    EXPECT_TRUE(SendToRunningInstance("Tessaro", {"/real/start.pdf"}, dir.path().string()));
    for (std::thread& t : slow)
        t.join(); // each ends when it is cut off (or, wrongly, after its whole message)
    stop.store(true);
    EXPECT_EQ(cutOff.load(), kSlow) << "a slow start was served to its end";
    ASSERT_EQ(taken.Count(), 1u);
    EXPECT_EQ(taken.lists[0], std::vector<std::string>{"/real/start.pdf"});
}

TEST(InstanceChannel, ManyStartsAtOnceAreAllTaken)
{
    TempDir dir;
    Taken taken;
    InstanceChannelServer server("Tessaro", taken.Handler(), dir.path().string());
    ASSERT_TRUE(server.Listening());
    constexpr int kStarts = 100; // more than the channel serves at once and than its listen queue
    std::vector<std::thread> starts;
    std::atomic<int> sent{0};
    for (int i = 0; i < kStarts; ++i)
        starts.emplace_back([&, i] {
            if (SendToRunningInstance("Tessaro", {"/in/" + std::to_string(i) + ".pdf"}, dir.path().string(),
                                      30000))
                sent.fetch_add(1);
        });
    for (std::thread& t : starts)
        t.join();
    EXPECT_EQ(sent.load(), kStarts);
    std::set<std::string> paths;
    for (const auto& list : taken.lists)
        paths.insert(list.begin(), list.end());
    EXPECT_EQ(paths.size(), static_cast<std::size_t>(kStarts));
}
