// Tests and benchmarks only: ways to spoil a written copy just before the engine checks it
// (VerifyCopy.h), or the handler a save makes before its writer takes it, so that a test shows
// the check catching what a faulty writer or hash would make; and the switch a benchmark measures
// the check with. No qpdf header here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace PdfTk::detail {

// Called with each written copy's descriptor and size before its check (also when the save does
// not check it: PtlParamOutput::setCheckCopy). Empty: nothing is called.
void setCopyTamperForTests(std::function<void(int fd, std::size_t size)> tamper);
// At R5 and R6, called with the /U and /UE that a save makes for its writer, before any writer
// takes them, so that a test can give a copy the handler a faulty hash would make. Empty: nothing.
void setHandlerTamperForTests(std::function<void(std::string& U, std::string& UE)> tamper);

// Benchmarks only (engine-bench --no-copy-check): whether prepareSave checks its copies (the
// default), so that the check's cost is measured against the same work without it. The programs
// never switch it; a run without the check asks for it per save (PtlParamOutput::setCheckCopy).
void setCopyCheckEnabled(bool enabled);
bool copyCheckEnabled();

} // namespace PdfTk::detail
