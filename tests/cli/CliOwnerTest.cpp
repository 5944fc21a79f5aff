// The command line's owner as the worker and the intake drive it: the lines come out in input
// order as soon as they are final, and the boxes become messages that say what to do.
#include "cli/CliOwner.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/CoreMessages.h"
#include "settings/LangString.h"

namespace ids = core::ids;

namespace {

// A stream whose text the test reads back.
class Captured {
public:
    Captured() : m_file(std::tmpfile()) {}
    ~Captured() { std::fclose(m_file); }
    std::FILE* get() { return m_file; }
    std::string Text()
    {
        std::fflush(m_file);
        std::string text;
        std::rewind(m_file);
        for (int c; (c = std::fgetc(m_file)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

private:
    std::FILE* m_file;
};

FileItem Item(const std::u16string& folder, const std::u16string& name)
{
    FileItem item;
    item.FolderPath = folder;
    item.FileName = name;
    return item;
}

class CliOwnerTest : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentLangId(LANGID_ENGLISH_US); }
    Captured out, err;
};

} // namespace

TEST_F(CliOwnerTest, LinesFollowTheInputsAndWaitForTheFilesBeforeThem)
{
    cli::CliOwner owner({}, {}, {}, out.get(), err.get());
    owner.AddLine(cli::LineState::Refused, "/in/missing.pdf");
    EXPECT_EQ(out.Text(), "refused\t/in/missing.pdf\t\n"); // nothing before it: at once
    ASSERT_TRUE(owner.AppendFileItem(Item(u"/in/", u"b.pdf")));
    owner.AddLine(cli::LineState::Refused, "/in/c.txt");
    ASSERT_TRUE(owner.AppendFileItem(Item(u"/in/", u"d.pdf")));
    ASSERT_TRUE(owner.AppendFileItem(Item(u"/in/", u"e.pdf")));
    EXPECT_FALSE(owner.AppendFileItem(Item(u"/in/", u"b.pdf"))); // the same file: no second line
    EXPECT_EQ(out.Text(), "refused\t/in/missing.pdf\t\n") << "c.txt waits for b.pdf";

    owner.OutputPathChosen(0, u"/out/b.pdf");
    owner.ItemStateChanged(0, Converting);
    owner.ItemStateChanged(0, Completed);
    owner.OutputPathChosen(1, u"/out/d.pdf"); // told, then refused: no output on its line
    owner.ItemStateChanged(1, Failed);
    EXPECT_EQ(out.Text(), "refused\t/in/missing.pdf\t\n"
                          "completed\t/in/b.pdf\t/out/b.pdf\n"
                          "refused\t/in/c.txt\t\n"
                          "failed\t/in/d.pdf\t\n");
    owner.FinishLines(false);
    EXPECT_EQ(out.Text().substr(out.Text().rfind("failed")), "failed\t/in/d.pdf\t\nleft-out\t/in/e.pdf\t\n");
    EXPECT_FALSE(owner.AllCompleted());
}

TEST_F(CliOwnerTest, InterruptedRunCancelsTheFilesNotReachedAndARefusedItemKeepsItsPlace)
{
    cli::CliOwner owner({}, {}, {}, out.get(), err.get());
    owner.AppendFileItem(Item(u"/in/", u"a.pdf"));
    owner.AppendFileItem(Item(u"/in/", u"b.pdf"));
    owner.AppendFileItem(Item(u"/in/", u"c.pdf"));
    owner.RefuseItem(1); // the unlock refused it: out of the list, its line stays in place
    EXPECT_EQ(owner.FileList().Count(), 2u);
    owner.ItemStateChanged(0, Completed);
    owner.FinishLines(true);
    EXPECT_EQ(out.Text(), "completed\t/in/a.pdf\t\nrefused\t/in/b.pdf\t\ncancelled\t/in/c.pdf\t\n");
}

TEST_F(CliOwnerTest, EndOfRunNoticeCountsEveryInput)
{
    {
        cli::CliOwner owner({}, {}, {}, out.get(), err.get());
        owner.AddLine(cli::LineState::Refused, "/in/x.txt");
        owner.AppendFileItem(Item(u"/in/", u"a.pdf"));
        owner.ItemStateChanged(0, Completed);
        // The worker saw one file, all completed: the command line still counts the refusal.
        owner.RunFinished(1, 0);
    }
    EXPECT_EQ(err.Text(),
              "tessaro-batch: Warning: Files not converted: 1 of 2. The state lines on standard output name "
              "them.\n");

    Captured quietErr;
    cli::CliOwner quiet({}, {}, {false, true}, out.get(), quietErr.get());
    quiet.AppendFileItem(Item(u"/in/", u"a.pdf"));
    quiet.ItemStateChanged(0, Completed);
    quiet.RunFinished(1, 0);
    EXPECT_EQ(quietErr.Text(), "") << "--quiet: no \"Success!\"";
    EXPECT_TRUE(quiet.AllCompleted());
}

TEST_F(CliOwnerTest, ExistingOutputIsAnsweredByTheOverwriteOption)
{
    struct Row {
        bool overwrite;
        OverwriteAnswer answer;
        std::string message;
    };
    const Row rows[] = {
        {false, OverwriteAnswer::Skip,
         "tessaro-batch: /out/a\\tb.pdf exists; use --overwrite yes to replace it.\n"},
        {true, OverwriteAnswer::Replace, ""},
    };
    for (const Row& row : rows) {
        Captured rowErr;
        cli::CliOwner owner({}, {}, {row.overwrite, false}, out.get(), rowErr.get());
        owner.AppendFileItem(Item(u"/in/", u"a.pdf"));
        owner.ItemStateChanged(0, Converting);
        EXPECT_EQ(owner.AskOverwrite(0, u"/out/a\tb.pdf"), row.answer);
        EXPECT_EQ(rowErr.Text(), row.message);
    }
}

TEST_F(CliOwnerTest, BoxesAboutAFileNameIt)
{
    cli::CliOwner owner({}, {}, {}, out.get(), err.get());
    owner.AppendFileItem(Item(u"/in/", u"a.pdf"));
    owner.AppendFileItem(Item(u"/in/", u"b\x1b.pdf"));
    // A load error comes before the worker names the file: the failure names it.
    EXPECT_TRUE(owner.GoOnAfterFailure(0, u"/in/a.pdf", ids::PasswordError, ids::WrongCaption));
    owner.ItemStateChanged(0, Failed);
    owner.ItemStateChanged(1, Converting);
    owner.ShowLangMessage(ids::SaveFailed, ids::Notice, MB_OK);
    EXPECT_EQ(err.Text(), "tessaro-batch: /in/a.pdf: Wrong: Password error!\n"
                          "tessaro-batch: /in/b\\x1b.pdf: Notice: Saving file failed.\n");
    // A question nobody answers is never consent.
    EXPECT_EQ(owner.ShowLangMessage(ids::WillCoverSource, ids::Notice, MB_OKCANCEL), IDCANCEL);
}
