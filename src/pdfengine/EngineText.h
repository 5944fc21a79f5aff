// Text conversions inside the engine: UTF-16 and UTF-8, PDF text strings, passwords as the
// standard security handler wants their bytes, and the readable form of PDF dates.
#pragma once

#include <optional>
#include <string>

namespace PdfTk::detail {

std::string utf16ToUtf8(const std::u16string& text);
std::u16string utf8ToUtf16(const std::string& text);

// A PDF text string (PDFDocEncoding, UTF-16BE/LE with a BOM, or UTF-8 with a BOM) as UTF-8.
std::string pdfTextToUtf8(const std::string& bytes);

// The password as PDFDocEncoding bytes, or nothing when a character cannot be expressed.
std::optional<std::string> passwordPdfDoc(const std::u16string& password);
// The password as UTF-8 after SASLprep; nothing when SASLprep refuses it. Stored passwords allow
// no unassigned code points; a password being checked may have them.
std::optional<std::string> passwordSaslPrep(const std::u16string& password, bool forStoring);
// The characters of a password to be stored that its encoding cannot carry
// (PdfTk::RefusedPasswordCharacters).
std::u16string passwordRefusedCharacters(const std::u16string& password, bool saslPrep);

// "D:YYYYMMDDHHmmSSOHH'mm'" as "YYYY-MM-DD HH:MM:SS+HH:MM" (missing parts left out); a text that
// is no PDF date comes back as it is.
std::string readablePdfDate(const std::string& pdfDate);

} // namespace PdfTk::detail
