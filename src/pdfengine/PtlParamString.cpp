/*
 * Converts between the text forms callers pass in and the UTF-16 that PtlParamString holds: a null
 * pointer becomes empty text.
 */
#include "pdfengine/EngineText.h"
#include "pdfengine/PdfTk.h"
#include "platform/Utf8.h"

namespace PdfTk {

PtlParamString::PtlParamString() = default;

PtlParamString::PtlParamString(const char* narrow) : m_text(narrow ? NativeToUtf16(narrow) : std::u16string())
{}

PtlParamString::PtlParamString(const char16_t* utf16) : m_text(utf16 ? utf16 : u"") {}

PtlParamString::PtlParamString(std::u16string utf16) : m_text(std::move(utf16)) {}

const char16_t* PtlParamString::w_str() const
{
    return m_text.c_str();
}

std::string PtlParamString::utf8() const
{
    return detail::utf16ToUtf8(m_text);
}

PtlParamInput::PtlParamInput(const PtlParamString& path) : m_path(path) {}

PtlParamOutput::PtlParamOutput(const PtlParamString& path) : m_path(path) {}

// Raises the flag even for unchanged text, which makes PtlToolDocInfo::setDocInfo() write
// /Producer without comparing it first.
void PtlDocInfo::setProducer(const PtlParamString& producer)
{
    m_producer = producer;
    m_producerChanged = true;
}

std::string ToAnsiPath(const std::u16string& path)
{
    return Utf16ToNative(path);
}

} // namespace PdfTk
