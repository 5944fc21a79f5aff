// The channel from a later start to the running instance: paths arrive whole and in order, only
// between processes of the same user, and nothing a stranger or a broken start sends is taken.
#include "platform/InstanceChannel.h"

#include "support/Process.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using tessaro::test::TempDir;

namespace {

// Records what the running side took.
struct Taken {
    std::mutex mutex;
    std::vector<std::vector<std::string>> lists;

    InstanceChannelServer::Handler Handler()
    {
        return [this](std::vector<std::string> paths) {
            std::lock_guard<std::mutex> lock(mutex);
            lists.push_back(std::move(paths));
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
    const std::vector<std::string> second = {std::string(5000, 'x')};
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
        GTEST_SKIP() << "needs root to act as another user";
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
    // A socket that another user listens on is given nothing.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(90);
        bool tookAny = false;
        InstanceChannelServer server(
            "Tessaro", [&](std::vector<std::string>) { tookAny = true; }, dir.path().string());
        chmod((dir / "Tessaro.sock").c_str(), 0666);
        const char byte = server.Listening() ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        sleep(3);
        _exit(tookAny ? 1 : 0);
    }
    tessaro::test::ForkedChild child(pid); // killed also when a check below returns early
    close(ready[1]);                       // a child that dies before it writes gives end of file
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendToRunningInstance("Tessaro", {"/secret/paths.pdf"}, dir.path().string()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)); // no wait for an answer
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger's socket took paths";
    close(ready[0]);
}
