// Every file of the public corpus: load (with its password where it needs one), page count,
// which passwords it has, the error code of the files that are no usable PDF, and an
// unprotected copy that poppler reads without a password.
#include "EngineTestSupport.h"

#include "support/Skip.h"

#include <gtest/gtest.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

// Each manifest row becomes one test: rows() supplies the rows, rowName() makes a test name from
// the file name, and the start of the encryption text picks the path. Rows with n/a or pubkey must
// fail to load with their own error code and end there; the others are opened, questioned,
// decrypted, saved and read back. A further test compares attachment bytes before and after
// decryption, with qpdf as the reference. known() says whether a password cell holds a text to
// try: an empty cell, "?" and "-" do not.
bool known(const std::string& pw)
{
    return !pw.empty() && pw != "?" && pw != "-";
}

class CorpusRow : public ::testing::TestWithParam<ManifestRow> {};

TEST_P(CorpusRow, LoadsAndAnswersAsTheManifestSays)
{
    const ManifestRow& row = GetParam();
    const fs::path file = CorpusFile(row.at("file"));
    const std::string encryption = row.at("encryption");
    const std::string user = row.at("user_password");
    const std::string owner = row.at("owner_password");

    // rfind at position 0 is a prefix test, so any explanation may follow the "n/a" in the cell.
    if (encryption.rfind("n/a", 0) == 0) {
        PtlPDFDocument doc;
        try {
            loadDoc(doc, file);
            FAIL() << "a file that is no usable PDF loaded";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PTL_ERR_NOT_PDF);
        }
        // The document object outlives the failed load and must then count no pages.
        EXPECT_EQ(doc.getPageCount(), 0);
        return;
    }
    if (encryption.rfind("pubkey", 0) == 0) {
        PtlPDFDocument doc;
        try {
            loadDoc(doc, file);
            FAIL() << "a certificate-protected file loaded";
        } catch (const PtlException& e) {
            EXPECT_EQ(e.getErrorCode(), PTL_ERR_SECURITY);
        }
        return;
    }
    const int pages = std::stoi(row.at("pages"));
    const bool opensWithout = row.at("expected_open_without_password") == "yes";
    {
        // This document has a scope of its own, so the attempt without a password leaves nothing
        // behind for the load with one below.
        PtlPDFDocument doc;
        if (opensWithout) {
            loadDoc(doc, file);
            EXPECT_EQ(doc.getPageCount(), pages);
        } else {
            try {
                loadDoc(doc, file);
                FAIL() << "opened without its password";
            } catch (const PtlException& e) {
                EXPECT_EQ(e.getErrorCode(), PTL_ERR_PASSWORD_NEEDED);
            }
            EXPECT_EQ(doc.getPageCount(), 0);
        }
    }
    // The owner password is preferred, then the user password. With owner "-" and user "abc" the
    // load uses "abc"; with neither known it goes without a password, which fits only files that
    // open that way.
    const std::string password = known(owner) ? owner : known(user) ? user : "";
    PtlPDFDocument doc;
    loadDoc(doc, file, password);
    EXPECT_EQ(doc.getPageCount(), pages);
    EXPECT_FALSE(doc.getFileHeader().getVersion().empty());
    PtlToolEncryptStandard tool(doc);
    const bool encrypted = encryption != "none";
    EXPECT_EQ(tool.isEncrypted(), encrypted); // also with both passwords empty
    // An encrypted file that opens without a password has an empty user password, and that does
    // not count as having one.
    EXPECT_EQ(tool.hasUserPassword(), encrypted && !opensWithout);
    // This is not known(owner): a "?" still means that an owner password exists, only its text is
    // not on record, so it counts here and is not tried below.
    EXPECT_EQ(tool.hasOwnerPassword(), encrypted && owner != "" && owner != "-");
    if (known(owner)) {
        EXPECT_TRUE(tool.isValidOwnerPassword(PtlParamString(owner.c_str())));
    }
    if (known(user)) {
        EXPECT_TRUE(tool.isValidUserPassword(PtlParamString(user.c_str())));
        // The counter-check: a text that is one letter off must be turned down, or a method that
        // always answers true would pass.
        EXPECT_FALSE(tool.isValidOwnerPassword(PtlParamString((user + "x").c_str())));
    }
    if (encryption.rfind("EFF", 0) == 0) {
        EXPECT_EQ(tool.getParamEncypt().getEncOpt(), 3);
    }
    // EncOpt 2 leaves the metadata readable. EFF rows are left out because they must already have
    // answered 3, whatever their metadata column says.
    if (row.at("encrypt_metadata") == "false" && encryption.rfind("EFF", 0) != 0) {
        EXPECT_EQ(tool.getParamEncypt().getEncOpt(), 2);
    }

    // Unprotected copy.
    TempDir dir;
    const fs::path output = dir / "plain.pdf";
    // Decrypting goes through the tool but shows in the document it was made from: the save below
    // must write the copy without protection.
    tool.decrypt();
    PtlParamOutput out{PtlParamString(output.string().c_str())};
    ASSERT_TRUE(doc.save(out));
    const PdfInfo info = Pdfinfo(output);
    EXPECT_EQ(info.exitCode, 0) << info.text;
    EXPECT_EQ(info.Value("Encrypted"), "no");
    EXPECT_EQ(info.Value("Pages"), std::to_string(pages));
    PtlPDFDocument back;
    loadDoc(back, output);
    EXPECT_EQ(back.getPageCount(), pages);
    PtlToolEncryptStandard backTool(back);
    EXPECT_FALSE(backTool.isEncrypted());
    EXPECT_FALSE(backTool.hasUserPassword());
    EXPECT_FALSE(backTool.hasOwnerPassword());
}

// Without the corpus the list is empty and no row test exists. GoogleTest would report that as a
// failure, which the ALLOW_UNINSTANTIATED line below prevents.
std::vector<ManifestRow> rows()
{
    return HaveCorpus() ? ReadManifest() : std::vector<ManifestRow>{};
}

// GoogleTest wants unique names of letters, digits and underscores: "a-b.pdf" becomes "a_b_pdf".
// Two files that differ only in punctuation would therefore clash.
std::string rowName(const ::testing::TestParamInfo<ManifestRow>& info)
{
    std::string name = info.param.at("file");
    for (char& c : name) {
        // The cast matters for bytes above 127: isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Manifest, CorpusRow, ::testing::ValuesIn(rows()), rowName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusRow);

TEST(CorpusAttachmentsOnly, OtherWritersFilesGiveTheirAttachmentsAfterDecrypt)
{
    if (!HaveCorpus()) {
        TESSARO_SKIP() << "corpus not found";
    }
    for (const char* name : {"r6-eff-attachments-only-acrobat-xi.pdf", "r6-eff-attachments-only-pdfjs.pdf"}) {
        const fs::path file = CorpusFile(name);
        const std::string pw =
            std::string(name).find("acrobat") != std::string::npos ? "attachment" : "000000";
        ProcessResult list = RunProcess({"qpdf", "--password=" + pw, "--list-attachments", file.string()});
        ASSERT_EQ(list.exitCode, 0) << list.output;
        // qpdf lists an attachment as its key, " -> " and the object, so the text before the first
        // arrow is the key of the first attachment.
        const std::string key = list.output.substr(0, list.output.find(" -> "));
        ProcessResult expected =
            RunProcess({"qpdf", "--password=" + pw, "--show-attachment=" + key, file.string()});
        ASSERT_EQ(expected.exitCode, 0);

        PtlPDFDocument doc;
        loadDoc(doc, file, pw);
        PtlToolEncryptStandard tool(doc);
        EXPECT_TRUE(tool.hasUserPassword()) << name;
        EXPECT_TRUE(tool.hasOwnerPassword()) << name;
        tool.decrypt();
        TempDir dir;
        PtlParamOutput out{PtlParamString((dir / "plain.pdf").string().c_str())};
        ASSERT_TRUE(doc.save(out));
        // No password is passed here, so the bytes can only match if the copy is really
        // unprotected.
        ProcessResult shown = RunProcess({"qpdf", "--show-attachment=" + key, (dir / "plain.pdf").string()});
        EXPECT_EQ(shown.exitCode, 0) << name;
        EXPECT_EQ(shown.output, expected.output) << name;
    }
}

} // namespace
