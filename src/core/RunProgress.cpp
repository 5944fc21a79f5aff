/*
 * Derives the pace, the time left and the share done from the three fields of a run's progress,
 * and turns seconds into clock text.
 */
#include "core/RunProgress.h"

#include <cmath>
#include <cstdio>

namespace core {

double RunProgress::FilesPerSecond() const
{
    return done == 0 || elapsedSeconds <= 0 ? 0.0 : static_cast<double>(done) / elapsedSeconds;
}

std::optional<double> RunProgress::RemainingSeconds() const
{
    // Tested before done == 0, so that a run without files gives 0 and not "unknown".
    if (done >= total)
        return 0.0;
    if (done == 0)
        return std::nullopt;
    return elapsedSeconds / static_cast<double>(done) * static_cast<double>(total - done);
}

double RunProgress::Fraction() const
{
    if (total == 0 || done >= total)
        return 1.0;
    return static_cast<double>(done) / static_cast<double>(total);
}

std::u16string DurationText(double seconds)
{
    // Taking off 1e-9 keeps rounding noise from adding a second: 7.0000000001 gives 7, while 0.2
    // still gives 1.
    const long long whole = seconds <= 0 ? 0 : static_cast<long long>(std::ceil(seconds - 1e-9));
    char text[32];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    std::u16string out;
    for (const char* c = text; *c; ++c)
        out += static_cast<char16_t>(*c);
    return out;
}

} // namespace core
