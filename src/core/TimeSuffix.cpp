/*
 * Formats the current local time as ASCII digits, then widens them to UTF-16.
 */
#include "core/TimeSuffix.h"

#include <cstdio>
#include <ctime>

namespace core {

std::u16string MakeTimeSuffix()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[80];
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give "_202401".
    std::snprintf(text, sizeof text, "_%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace core
