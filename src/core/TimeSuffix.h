// The time suffix of output names.
#pragma once

#include <string>

namespace core {

// "_YYYYMMDD_hhmmss" of the local time now.
std::u16string MakeTimeSuffix();

} // namespace core
