/*
 * Appends a second cross-reference section to a file already on disk. The constructor recovers the
 * written trailer from the file's last bytes, the write methods append objects and note where each
 * one starts, and finish turns those offsets into a table and a trailer linked to the earlier one
 * by /Prev. Object numbers here are those of the file, not of the document: reference() translates
 * through the writer, and newObject() hands out numbers above the written ones. finish has to come
 * last, as it lists just the objects noted until then.
 */
#include "pdfengine/IncrementalUpdate.h"

#include "pdfengine/EngineImpl.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace PdfTk::detail {

namespace {

// qpdf's writer ends a file with "trailer << ... >>", "startxref", the offset, "%%EOF"; its
// trailer holds references and the /ID strings only, so the last few KB hold all of it.
constexpr size_t kTailBytes = 16 * 1024;

std::string readTail(const AtomicFile& file)
{
    // A file shorter than the limit is read whole, from offset 0.
    const size_t want = std::min(file.size(), kTailBytes);
    std::string tail(want, '\0');
    if (::pread(file.fd(), tail.data(), want, static_cast<off_t>(file.size() - want)) !=
        static_cast<ssize_t>(want)) {
        throw std::runtime_error("cannot read back the written file");
    }
    return tail;
}

} // namespace

IncrementalUpdate::IncrementalUpdate(AtomicFile& file, QPDFWriter& writer, QPDF& document)
    : m_file(file), m_writer(writer), m_document(document)
{
    file.throwIfFailed();
    const std::string tail = readTail(file);
    // The last occurrence counts: the tail can also hold the ends of objects, whose data may
    // contain the same words.
    const size_t trailer = tail.rfind("trailer");
    const size_t startxref = tail.rfind("startxref");
    if (trailer == std::string::npos || startxref == std::string::npos || startxref < trailer) {
        throw std::runtime_error("the written file does not end in a trailer");
    }
    // stoull skips the line break after the keyword and stops at the first non-digit, so
    // "startxref\n1234\n%%EOF" gives 1234.
    m_prev = std::stoull(tail.substr(startxref + std::string("startxref").size()));
    // References in the trailer are parsed into a scratch document: only their numbers count.
    std::unique_ptr<QPDF> scratch = newQuietQpdf();
    scratch->emptyPDF();
    const size_t open = trailer + std::string("trailer").size();
    QPDFObjectHandle dict =
        QPDFObjectHandle::parse(scratch.get(), tail.substr(open, startxref - open), "written trailer");
    QPDFObjectHandle id = dict.getKey("/ID");
    if (!id.isArray() || id.getArrayNItems() != 2 || !id.getArrayItem(0).isString() ||
        !id.getArrayItem(1).isString()) {
        throw std::runtime_error("the written trailer has no /ID");
    }
    m_id0 = id.getArrayItem(0).getStringValue();
    m_id1 = id.getArrayItem(1).getStringValue();
    QPDFObjectHandle encrypt = dict.getKey("/Encrypt");
    // Kept as a reference, because finish repeats it as one.
    if (encrypt.isIndirect()) {
        m_encrypt = encrypt.getObjGen();
    }
    // With written objects up to 12 the next number is 13; a larger /Size raises it further.
    for (const auto& entry : writer.getWrittenXRefTable()) {
        m_nextNumber = std::max(m_nextNumber, entry.first.getObj() + 1);
    }
    QPDFObjectHandle size = dict.getKey("/Size");
    if (size.isInteger()) {
        m_nextNumber = std::max(m_nextNumber, size.getIntValueAsInt());
    }
}

QPDFObjGen IncrementalUpdate::newObject()
{
    // The counter stays one above the highest number handed out, which is what finish writes as
    // /Size.
    return QPDFObjGen(m_nextNumber++, 0);
}

std::string IncrementalUpdate::ref(QPDFObjGen og)
{
    return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
}

std::string IncrementalUpdate::reference(QPDFObjGen documentObject) const
{
    const QPDFObjGen og = m_writer.getRenumberedObjGen(documentObject);
    // Number 0 means that the writer gave the object no place in the file.
    if (og.getObj() == 0) {
        throw std::runtime_error("the update refers to an object that was not written");
    }
    return ref(og);
}

void IncrementalUpdate::writeObject(QPDFObjGen og, const std::string& text)
{
    // Taken before the write, while the size is still the offset where "n g obj" will start.
    // Writing the same number again keeps the later offset.
    m_offsets[og] = m_file.size();
    const std::string out =
        std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" + text + "\nendobj\n";
    m_file.writeAll(out.data(), out.size());
}

void IncrementalUpdate::writeStream(QPDFObjGen og, const std::string& dictionary, const std::string& data)
{
    // "<< ... >>" gets its /Length before the closing brackets.
    const size_t close = dictionary.rfind(">>");
    if (close == std::string::npos) {
        throw std::logic_error("a stream dictionary without its end");
    }
    // The last ">>" is cut off, so nested dictionaries stay whole: "<< /A << /B 1 >> >>" with 5
    // bytes of data becomes "<< /A << /B 1 >> /Length 5 >>".
    m_offsets[og] = m_file.size();
    std::string entries = dictionary.substr(0, close);
    entries.erase(entries.find_last_not_of(" \t\r\n") + 1);
    const std::string head = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n" +
                             entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    m_file.writeAll(head.data(), head.size());
    m_file.writeAll(data.data(), data.size());
    // The line break before "endstream" is not part of the data and not counted in /Length.
    static const char end[] = "\nendstream\nendobj\n";
    m_file.writeAll(end, sizeof end - 1);
}

void IncrementalUpdate::finish(QPDFObjGen encrypt)
{
    const size_t xref = m_file.size();
    std::string text = "xref\n";
    // One subsection per run of consecutive numbers.
    for (auto it = m_offsets.begin(); it != m_offsets.end();) {
        auto end = it;
        int count = 0;
        // The map is sorted by number, so objects 3, 4 and 9 give the subsections "3 2" and "9 1".
        while (end != m_offsets.end() && end->first.getObj() == it->first.getObj() + count) {
            ++end;
            ++count;
        }
        text += std::to_string(it->first.getObj()) + " " + std::to_string(count) + "\n";
        for (; it != end; ++it) {
            char line[24];
            // An entry of a classic table is 20 bytes long, including the space before the line
            // feed.
            std::snprintf(line, sizeof line, "%010zu %05d n \n", it->second, it->first.getGen());
            text += line;
        }
    }
    text += "trailer\n<< /Size " + std::to_string(m_nextNumber) + " /Root " +
            reference(m_document.getRoot().getObjGen());
    QPDFObjectHandle info = m_document.getTrailer().getKey("/Info");
    // Checked first because reference() would throw; a file without /Info is still valid.
    if (info.isIndirect() && m_writer.getRenumberedObjGen(info.getObjGen()).getObj() != 0) {
        text += " /Info " + reference(info.getObjGen());
    }
    // A given `encrypt` is already in the file's numbers, so it goes through ref(), not
    // reference().
    const QPDFObjGen encryptRef = encrypt.getObj() != 0 ? encrypt : m_encrypt;
    if (encryptRef.getObj() != 0) {
        text += " /Encrypt " + ref(encryptRef);
    }
    text += " /ID [" + hexString(m_id0) + hexString(m_id1) + "] /Prev " + std::to_string(m_prev) +
            " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    m_file.writeAll(text.data(), text.size());
}

} // namespace PdfTk::detail
