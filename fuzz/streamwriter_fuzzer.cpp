// The engine's streaming writer on arbitrary bytes: whatever loads is written at one of the
// protection settings (chosen by the input's length), in one piece or in parts on helper threads,
// the engine's own check reopens the copy,
// and a copy the streaming writer makes must pass that check wherever qpdf's writer's copy of the
// same document does. Anything else that fails must fail with one of the engine's codes.
#include "FuzzInput.h"

#include "pdfengine/PdfTk.h"
#include "pdfengine/StreamingWriter.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace PdfTk;

namespace {

struct Setting {
    int bits, method, encOpt;
    bool clear;
};
constexpr Setting kSettings[] = {{40, 1, 1, false},  {128, 1, 1, false}, {128, 1, 2, false},
                                 {128, 2, 1, false}, {128, 2, 2, false}, {256, 2, 1, false},
                                 {256, 2, 2, false}, {0, 0, 0, true}};

bool isCopyCheck(int code)
{
    return code == PTL_ERR_COPY_OPEN || code == PTL_ERR_COPY_PROTECTION || code == PTL_ERR_COPY_PAGES ||
           code == PTL_ERR_COPY_ATTACHMENTS;
}

// Loads, plans and prepares a copy that is never named (the folder form); the code it raised,
// 0 when it answered.
int prepareCopy(const std::string& path, const Setting& s, bool streaming, PtlWriter& writer)
{
    PdfTk::detail::setStreamingWriterAllowed(streaming);
    int code = 0;
    try {
        PtlPDFDocument document;
        PtlParamInput input(PtlParamString(path.c_str()));
        document.load(input, false);
        PtlToolDocInfo info(document);
        PtlDocInfo doc = info.getDocInfo();
        doc.setProducer(PtlParamString("fuzz"));
        info.setDocInfo(doc);
        PtlToolEncryptStandard tool(document);
        if (s.clear) {
            tool.decrypt();
        } else {
            PtlParamEncryptStandard p;
            p.setKeyLength(s.bits);
            p.setMethod(s.method);
            p.setEncOpt(s.encOpt);
            p.setPermission(-1028);
            tool.setParamEncrypt(p);
            tool.setUserPasswordValue(PtlParamString("fuzz-user"));
            tool.setOwnerPasswordValue(PtlParamString("fuzz-owner"));
            tool.encrypt();
        }
        static const std::string folder = [] {
            char name[] = "/tmp/streamwriter-fuzz-XXXXXX";
            if (!::mkdtemp(name))
                std::abort();
            return std::string(name) + "/";
        }();
        PtlParamOutput out(PtlParamString(folder.c_str()));
        PtlPreparedOutput prepared;
        if (document.prepareSave(out, prepared))
            writer = prepared.writer();
        prepared.discard();
    } catch (const PtlException& e) {
        code = e.getErrorCode();
    }
    PdfTk::detail::setStreamingWriterAllowed(true);
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzz::InputFile file;
    file.Set(data, size);
    const Setting& s = kSettings[size % (sizeof kSettings / sizeof kSettings[0])];
    // Every other input is copied in parts of two objects on helper threads, as a large file is.
    static const PdfTk::detail::SplitLimits whole = PdfTk::detail::setSplitLimitsForTests({2, 0, 2});
    const bool parts = (size / 8) % 2 == 1;
    PdfTk::detail::setSplitLimitsForTests(parts ? PdfTk::detail::SplitLimits{2, 0, 2} : whole);
    PdfTk::detail::setWriterThreads(parts ? 4 : 0);
    PtlWriter writer = PtlWriter::None;
    const int code = prepareCopy(file.Path(), s, true, writer);
    if (isCopyCheck(code)) {
        // The check refused a copy: fine when qpdf's writer's copy is refused too.
        PtlWriter other = PtlWriter::None;
        if (!isCopyCheck(prepareCopy(file.Path(), s, false, other)))
            std::abort();
    }
    return 0;
}
