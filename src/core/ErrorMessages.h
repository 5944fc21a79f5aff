// Which message tells an engine error code.
#pragma once

namespace core {

// String-table id of the box that reports an engine error code.
unsigned int ErrorMessageId(int errorCode);

} // namespace core
