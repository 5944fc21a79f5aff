#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Leaves no handler behind for the next test, whatever this one installed.
class MessageBoxSeam : public ::testing::Test {
protected:
    void SetUp() override { m_previous = SetMessageBoxHandler({}); }
    void TearDown() override { SetMessageBoxHandler(m_previous); }
    MessageBoxHandler m_previous;
};

TEST_F(MessageBoxSeam, WithoutHandlerOnlyAPlainNoticeIsAnsweredOk)
{
    struct Case {
        UINT flags;
        int expected;
    };
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONINFORMATION, IDOK},
        {MB_OKCANCEL, IDCANCEL},
        {MB_OKCANCEL | MB_ICONQUESTION, IDCANCEL},
        {MB_YESNO, IDCANCEL},
        {MB_YESNOCANCEL, IDCANCEL},
        {MB_RETRYCANCEL | MB_ICONWARNING, IDCANCEL},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const int answer = ShowMessageBox(nullptr, u"The file exists. Replace it?", u"Notice", c.flags);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.expected) << "flags " << c.flags;
        EXPECT_NE(written.find("Notice"), std::string::npos) << written;
        EXPECT_NE(written.find("The file exists. Replace it?"), std::string::npos) << written;
    }
}

TEST_F(MessageBoxSeam, StderrTextIsUtf8)
{
    testing::internal::CaptureStderr();
    ShowMessageBox(nullptr, u"変換終了 \U0001F600", u"错误", MB_OK);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("\xE9\x94\x99\xE8\xAF\xAF"), std::string::npos); // 错误
    EXPECT_NE(written.find("\xE5\xA4\x89\xE6\x8F\x9B\xE7\xB5\x82\xE4\xBA\x86"),
              std::string::npos);                                   // 変換終了
    // U+1F600 takes two UTF-16 units but must come out as one four-byte sequence, not as two
    // separately encoded halves.
    EXPECT_NE(written.find("\xF0\x9F\x98\x80"), std::string::npos); // a surrogate pair
}

TEST_F(MessageBoxSeam, HandlerGetsEveryArgumentAndDecidesTheAnswer)
{
    HWND seenOwner = nullptr;
    std::u16string seenText, seenCaption;
    UINT seenFlags = 0;
    // The lambda refers to locals of this test, so it must not be called once the body has
    // returned; TearDown replaces it.
    SetMessageBoxHandler(
        [&](HWND owner, const std::u16string& text, const std::u16string& caption, UINT flags) {
            seenOwner = owner;
            seenText = text;
            seenCaption = caption;
            seenFlags = flags;
            return IDYES;
        });
    // The handle is a made-up value that is only passed through and compared, so nothing may
    // dereference it.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    EXPECT_EQ(ShowMessageBox(owner, u"text", u"caption", MB_YESNO | MB_ICONQUESTION), IDYES);
    EXPECT_EQ(seenOwner, owner);
    EXPECT_EQ(seenText, u"text");
    EXPECT_EQ(seenCaption, u"caption");
    EXPECT_EQ(seenFlags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MessageBoxSeam, ReplacingReturnsThePreviousHandlerAndEmptyRemovesIt)
{
    SetMessageBoxHandler([](HWND, const std::u16string&, const std::u16string&, UINT) { return IDRETRY; });
    MessageBoxHandler previous = SetMessageBoxHandler(
        [](HWND, const std::u16string&, const std::u16string&, UINT) { return IDABORT; });
    // The assertion ends the test here if no handler came back, before the next line calls it.
    ASSERT_TRUE(previous);
    EXPECT_EQ(previous(nullptr, u"", u"", MB_OK), IDRETRY);
    EXPECT_EQ(ShowMessageBox(nullptr, u"", u"", MB_OKCANCEL), IDABORT);

    SetMessageBoxHandler({});
    // The capture keeps the fallback's notice out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(nullptr, u"", u"", MB_OKCANCEL), IDCANCEL);
    testing::internal::GetCapturedStderr();
}

TEST_F(MessageBoxSeam, WorkerThreadsAskWhileTheHandlerIsReplaced)
{
    std::atomic<int> answered{0};
    const auto handler = [&](HWND, const std::u16string&, const std::u16string&, UINT) {
        ++answered;
        return IDOK;
    };
    // A handler must be in place before the threads start, or an early call would get the
    // fallback's IDCANCEL.
    SetMessageBoxHandler(handler);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        // The same handler is installed again and again, so any moment without one would show up
        // as a wrong answer.
        while (!stop)
            SetMessageBoxHandler(handler);
    });
    std::vector<std::thread> workers;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // MB_OKCANCEL tells the two paths apart: the handler gives IDOK and the fallback
                // IDCANCEL. With MB_OK both would give IDOK.
                if (ShowMessageBox(nullptr, u"Completed", u"Notice", MB_OKCANCEL) != IDOK)
                    ++wrong;
            }
        });
    }
    // The workers are joined before the swapper is stopped, so replacement goes on during all
    // their calls.
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    swapper.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each of the 16000 calls must reach the handler exactly once.
    EXPECT_EQ(answered.load(), 8 * 2000);
}

} // namespace
