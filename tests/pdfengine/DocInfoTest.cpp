// The document information: decoding of PDFDocEncoding and UTF-16BE text, the date form, the
// Producer written back exactly, the header version.
#include "EngineTestSupport.h"

#include "support/Skip.h"

#include "pdfengine/StreamingWriter.h"

#include <gtest/gtest.h>

using namespace PdfTk;
using namespace enginetest;

namespace {

// The tests build a small PDF with a chosen information dictionary, load it and ask PtlToolDocInfo
// for the fields. The way back has a fixed order: getDocInfo() gives the fields, a setter changes
// one, setDocInfo() hands them back to the tool, and save() writes the file. What was written is
// then read by pdfinfo or qpdf, so that the engine is not its own only witness. The last tests
// take a corpus file and a document with nothing loaded.
TEST(DocInfo, TextStringsDecodeFromPdfDocEncodingAndUtf16)
{
    TempDir dir;
    // PDFDocEncoding: 0x84 is an em dash, 0xA0 the euro sign, 0xE9 e acute; UTF-16BE with a BOM
    // for Japanese; UTF-16LE with its BOM, which readers accept.
    WriteAll(dir / "in.pdf",
             makeFixturePdf("x", "<< /Title <416284A0E9> /Subject <FEFF65E5672C8A9E> /Author <FFFE41004200>"
                                 " /Keywords (plain) /Creator (Maker) /Producer (Old Producer)"
                                 " /CreationDate (D:20240131235959+09'00') /ModDate (D:2023) >>"));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    PtlToolDocInfo tool(doc);
    PtlDocInfo info = tool.getDocInfo();
    // Without a byte order mark each byte is one PDFDocEncoding character: 41 62 84 A0 E9 gives A,
    // b, U+2014, U+20AC, U+00E9.
    EXPECT_EQ(info.getTitle().str(), u"Ab\u2014\u20AC\u00E9");
    EXPECT_EQ(info.getSubject().str(), u"日本語");
    EXPECT_EQ(info.getAuthor().str(), u"AB");
    EXPECT_EQ(info.getKeywords().str(), u"plain");
    EXPECT_EQ(info.getCreator().str(), u"Maker");
    EXPECT_EQ(info.getProducer().str(), u"Old Producer");
    // The time stays in its own zone, 23:59:59 at +09:00, and is not converted to UTC.
    EXPECT_EQ(info.getCreationDate().getDateString().str(), u"2024-01-31 23:59:59+09:00");
    // A date may stop after any part. The missing month and day are not filled in, so "D:2023"
    // gives just the year.
    EXPECT_EQ(info.getModDate().getDateString().str(), u"2023");
    EXPECT_EQ(doc.getFileHeader().getVersion().str(), u"1.4");
}

TEST(DocInfo, MissingEntriesAreEmpty)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x", "<< >>"));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    // The tool is a temporary that is gone after this statement, so the info has to hold its
    // values without it.
    PtlDocInfo info = PtlToolDocInfo(doc).getDocInfo();
    EXPECT_TRUE(info.getTitle().empty());
    EXPECT_TRUE(info.getProducer().empty());
    EXPECT_TRUE(info.getCreationDate().getDateString().empty());
    EXPECT_TRUE(info.getModDate().getDateString().empty());
}

TEST(DocInfo, ProducerIsWrittenExactlyAndOtherEntriesStay)
{
    TempDir dir;
    WriteAll(dir / "in.pdf", makeFixturePdf("x"));
    PtlPDFDocument doc;
    loadDoc(doc, dir / "in.pdf");
    PtlToolDocInfo tool(doc);
    PtlDocInfo info = tool.getDocInfo();
    // The two spaces are deliberate test data: a writer that tidied the text would fail the
    // comparisons below.
    info.setProducer("Corvane  Tessaro");
    tool.setDocInfo(info);
    PtlToolEncryptStandard enc(doc);
    PtlParamEncryptStandard p = enc.getParamEncypt();
    p.setKeyLength(256);
    // The same info is handed over a second time, after the encryption parameters were read;
    // repeating the call must not change the result.
    tool.setDocInfo(info);
    enc.setParamEncrypt(p);
    enc.setUserPasswordValue(PtlParamString("pw"));
    enc.encrypt();
    PtlParamOutput out{PtlParamString((dir / "out.pdf").string().c_str())};
    ASSERT_TRUE(doc.save(out));

    const PdfInfo fields = Pdfinfo(dir / "out.pdf", "pw");
    EXPECT_EQ(fields.Value("Producer"), "Corvane  Tessaro");
    EXPECT_EQ(fields.Value("Title"), "Fixture");
    // The fixture's default Author is UTF-16BE, 00C4 00F8 0020 004A 0061. It must come through a
    // save that only meant to change the Producer, and through the encryption.
    EXPECT_EQ(fields.Value("Author"), "\u00C4\u00F8 Ja");
    PtlPDFDocument back;
    loadDoc(back, dir / "out.pdf", "pw");
    PtlDocInfo again = PtlToolDocInfo(back).getDocInfo();
    EXPECT_EQ(again.getProducer().str(), u"Corvane  Tessaro");
    EXPECT_EQ(again.getAuthor().str(), u"\u00C4\u00F8 Ja");
}

// A file without document information gets a new dictionary for the Producer, under a number no
// object of the file has (the unreferenced old one keeps its own), with either writer.
TEST(DocInfo, ANewDictionaryTakesANumberNoObjectHas)
{
    TempDir dir;
    std::string pdf = makeFixturePdf("attached bytes", "<< /Title (Unreferenced) >>");
    // Only the trailer's reference goes; object 10 itself stays in the file, unreferenced, and
    // still occupies its number.
    pdf.erase(pdf.rfind(" /Info 10 0 R"), std::string(" /Info 10 0 R").size());
    WriteAll(dir / "in.pdf", pdf);
    for (bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "streaming writer" : "qpdf's writer");
        // Each pass loads the file afresh, so the dictionary added in the first pass cannot be
        // found in the second.
        PtlPDFDocument doc;
        loadDoc(doc, dir / "in.pdf");
        PtlToolDocInfo tool(doc);
        PtlDocInfo info = tool.getDocInfo();
        EXPECT_TRUE(info.getTitle().empty());
        info.setProducer("New Producer");
        tool.setDocInfo(info);
        detail::setStreamingWriterAllowed(streaming);
        PtlParamOutput out{PtlParamString((dir / "out.pdf").string().c_str())};
        const bool saved = doc.save(out);
        // The switch outlives this document, so it is set back before the assertion: a failing
        // ASSERT_TRUE leaves the test at once and would keep the streaming writer off for the
        // tests after it.
        detail::setStreamingWriterAllowed(true);
        ASSERT_TRUE(saved);
        const PdfInfo fields = Pdfinfo(dir / "out.pdf");
        EXPECT_EQ(fields.Value("Producer"), "New Producer");
        // An empty Title shows that the old dictionary was not picked up again.
        EXPECT_EQ(fields.Value("Title"), "");
        EXPECT_EQ(fields.Value("Pages"), "1");
        EXPECT_EQ(RunProcess({"qpdf", "--check", (dir / "out.pdf").string()}).exitCode, 0);
        // Had the new dictionary taken a number in use, it would have replaced that object. The
        // page count, qpdf's check and these attachment bytes would show it.
        const ProcessResult attachment =
            RunProcess({"qpdf", "--show-attachment=note.txt", (dir / "out.pdf").string()});
        EXPECT_EQ(attachment.out, "attached bytes");
    }
}

TEST(DocInfo, CorpusFileInformation)
{
    if (!HaveCorpus()) {
        TESSARO_SKIP() << "corpus not found";
    }
    PtlPDFDocument doc;
    loadDoc(doc, CorpusFile("plain-attachments-info-xmp.pdf"));
    PtlDocInfo info = PtlToolDocInfo(doc).getDocInfo();
    const PdfInfo fields = Pdfinfo(CorpusFile("plain-attachments-info-xmp.pdf"));
    EXPECT_EQ(info.getTitle().utf8(), fields.Value("Title"));
    EXPECT_EQ(info.getCreator().utf8(), fields.Value("Creator"));
    EXPECT_EQ(info.getProducer().utf8(), fields.Value("Producer"));
    // This date is spelled out because pdfinfo prints dates in another form than getDateString().
    EXPECT_EQ(info.getCreationDate().getDateString().str(), u"2017-07-12 21:44:10-07:00");
    EXPECT_EQ(doc.getFileHeader().getVersion().utf8(), fields.Value("PDF version"));
}

TEST(DocInfo, NothingLoadedGivesEmptyAnswers)
{
    PtlPDFDocument doc;
    EXPECT_EQ(doc.getPageCount(), 0);
    EXPECT_TRUE(doc.getFileHeader().getVersion().empty());
    EXPECT_TRUE(PtlToolDocInfo(doc).getDocInfo().getTitle().empty());
    PtlParamOutput out{PtlParamString("/tmp/never-written.pdf")};
    // With nothing loaded, save answers false and does not throw.
    EXPECT_FALSE(doc.save(out));
}

} // namespace
