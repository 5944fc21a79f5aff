// An incremental update appended to a file that qpdf's writer has just written with a classic
// cross-reference table: objects added or written anew, their cross-reference section, and a
// trailer that points back to the written one. The two forms qpdf's writer cannot produce
// (attachments only, and all but metadata with the clear metadata marked) are such updates.
#pragma once

#include "pdfengine/AtomicFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <map>
#include <string>

namespace PdfTk::detail {

class IncrementalUpdate {
public:
    // Reads the last trailer of what `writer` wrote into `file` (its pipeline must be finished);
    // `document` is the document written. Throws std::runtime_error when the end of the file is
    // no trailer that qpdf's writer makes.
    IncrementalUpdate(AtomicFile& file, QPDFWriter& writer, QPDF& document);

    // The written trailer's /ID, which the key of revisions 2 to 4 depends on.
    const std::string& firstId() const { return m_id0; }
    // The written trailer's /Encrypt, or 0 0 when it has none.
    QPDFObjGen writtenEncrypt() const { return m_encrypt; }
    // A number that no written object has, for an object the update adds.
    QPDFObjGen newObject();
    // The reference to a written object of the document in the numbers of the file: "n g R".
    // Throws std::runtime_error when the writer left the object out.
    std::string reference(QPDFObjGen documentObject) const;

    // Writes an object; `text` is its value ("<< ... >>").
    void writeObject(QPDFObjGen og, const std::string& text);
    // Writes a stream: its dictionary without /Length (which is added), and its data as stored.
    void writeStream(QPDFObjGen og, const std::string& dictionary, const std::string& data);
    // True when nothing has been written yet.
    bool empty() const { return m_offsets.empty(); }
    // Writes the cross-reference section and the trailer (/Size, /Root, /Info, /ID, /Prev, and
    // /Encrypt: `encrypt` when given, else the written one).
    void finish(QPDFObjGen encrypt = QPDFObjGen());

private:
    static std::string ref(QPDFObjGen og);

    AtomicFile& m_file;
    QPDFWriter& m_writer;
    QPDF& m_document;
    std::string m_id0, m_id1;
    QPDFObjGen m_encrypt;
    int m_nextNumber = 1;
    size_t m_prev = 0;
    std::map<QPDFObjGen, size_t> m_offsets;
};

} // namespace PdfTk::detail
