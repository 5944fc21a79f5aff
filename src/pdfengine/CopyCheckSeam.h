// Tests only: a way to spoil a written copy just before the engine checks it (VerifyCopy.h), so
// that a test shows the check catching what a faulty writer would write. No qpdf header here.
#pragma once

#include <cstddef>
#include <functional>

namespace PdfTk::detail {

// Called with the written copy's descriptor and size before each check. Empty: nothing is called.
void setCopyTamperForTests(std::function<void(int fd, std::size_t size)> tamper);

} // namespace PdfTk::detail
