// A program outside the project: it includes only the engine's public header, protects a
// corpus file at every level, unprotects it, inspects and unlocks it, and has pdfinfo confirm
// every file it writes. Exit code 0 when everything agrees.
#include "pdfengine/PdfTk.h"

#include "support/Readers.h"
#include "support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Number of failed checks so far; main turns it into the exit code.
int failures = 0;

// Prints each result and carries on after a failure, so one run reports on all levels.
void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) {
        ++failures;
    }
}

// pdfinfo's "Encrypted" line, or "(unreadable)" when it cannot open the file.
std::string pdfinfoEncrypted(const std::string& file, const std::string& upw)
{
    // The text for an unreadable file matches neither "no" nor the expected "yes (" start, so such
    // a file fails the check that asked.
    const tessaro::test::PdfInfo info = tessaro::test::Pdfinfo(file, upw);
    return info.exitCode == 0 ? info.Value("Encrypted") : "(unreadable)";
}

} // namespace

int main(int argc, char** argv)
{
    using namespace PdfTk;
    if (argc < 2 || !std::filesystem::exists(std::string(argv[1]) + "/MANIFEST.tsv")) {
        std::printf("usage: pdfengine_outside <corpus folder>\n");
        // A missing argument is a usage error (2), but a folder without the manifest ends with 0,
        // so a machine without the corpus doesn't count as failed.
        return argc < 2 ? 2 : 0;
    }
    const std::string corpus = argv[1];
    const tessaro::test::TempDir workDir;
    const std::string work = workDir.path().string();
    const std::string source = corpus + "/plain-attachments-info-xmp.pdf";

    struct Level {
        int keyLength, method;
        const char* name;
    };
    const Level levels[] = {{40, 1, "RC4 40"}, {128, 1, "RC4 128"}, {128, 2, "AES 128"}, {256, 2, "AES 256"}};
    for (const Level& level : levels) {
        // The method belongs in the name because two levels share the key length 128: they become
        // protected-128-1.pdf and protected-128-2.pdf.
        const std::string out = work + "/protected-" + std::to_string(level.keyLength) + "-" +
                                std::to_string(level.method) + ".pdf";
        try {
            PtlPDFDocument doc;
            PtlParamInput in{PtlParamString(ToAnsiPath(PtlParamString(source.c_str()).str()).c_str())};
            doc.load(in, false);
            PtlToolDocInfo infoTool(doc);
            PtlDocInfo info = infoTool.getDocInfo();
            info.setProducer("Corvane  Tessaro");
            infoTool.setDocInfo(info);
            PtlToolEncryptStandard tool(doc);
            tool.decrypt();
            PtlParamEncryptStandard p = tool.getParamEncypt();
            p.setKeyLength(level.keyLength);
            p.setMethod(level.method);
            p.setEncOpt(1);
            // In the PDF permission bits this value sets 4 (print) and leaves 8 (change), 16
            // (copy) and 32 (add notes) clear, which is what the pdfinfo line below must show. The
            // cast is needed because the parameter is signed.
            p.setPermission(static_cast<std::int32_t>(0xFFFFF0C4u));
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString("open"));
            tool.setOwnerPasswordValue(PtlParamString("master"));
            tool.encrypt();
            PtlParamOutput o{PtlParamString(out.c_str())};
            check(doc.save(o), std::string("protect at ") + level.name);
            const std::string enc = pdfinfoEncrypted(out, "open");
            // Compares only the start of the line, since pdfinfo goes on to name the algorithm,
            // which differs by level.
            check(enc.rfind("yes (print:yes copy:no change:no addNotes:no", 0) == 0,
                  std::string("pdfinfo agrees at ") + level.name + ": " + enc);
        } catch (const PtlException& e) {
            check(false,
                  std::string("protect at ") + level.name + " raised " + std::to_string(e.getErrorCode()));
            // Without a protected file there is nothing to unlock, so the second half is skipped
            // for this level.
            continue;
        }
        try {
            PtlPDFDocument locked;
            PtlParamInput in{PtlParamString(out.c_str())};
            // Here the exception is the expected result, error 3000. The inner try keeps it from
            // the outer catch, which would count it as a failure and skip the unlocking below.
            try {
                locked.load(in, false);
                check(false, "opened without its password");
            } catch (const PtlException& e) {
                check(e.getErrorCode() == 3000,
                      "needs its password (" + std::to_string(e.getErrorCode()) + ")");
            }
            PtlPDFDocument doc;
            // The password has to be set before load, which uses it to open the file.
            doc.setPassword(PtlParamString(u"master"));
            check(doc.load(in, false), "unlock with the owner password");
            PtlToolEncryptStandard tool(doc);
            check(tool.hasOwnerPassword() && tool.hasUserPassword(), "inspect: both passwords present");
            // The user password must open the file without passing as the owner's, so both answers
            // are checked.
            check(tool.isValidOwnerPassword(PtlParamString("master")) &&
                      !tool.isValidOwnerPassword(PtlParamString("open")),
                  "only the owner password is the owner password");
            check(doc.getPageCount() == 1, "page count");
            tool.decrypt();
            // Cuts the four characters of ".pdf" before adding the ending: protected-40-1.pdf
            // becomes protected-40-1-plain.pdf.
            const std::string plain = out.substr(0, out.size() - 4) + "-plain.pdf";
            PtlParamOutput o{PtlParamString(plain.c_str())};
            check(doc.save(o), "unprotect");
            // Asked with an empty password, so pdfinfo answers "no" only if the protection is
            // really gone.
            check(pdfinfoEncrypted(plain, "") == "no", "pdfinfo sees no protection");
        } catch (const PtlException& e) {
            check(false, "unlock raised " + std::to_string(e.getErrorCode()));
        }
    }
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
