// How far a run is: files done of the run's files, the time since it started, and what follows
// from them (files per second, the time left). The window's progress row and tessaro-batch's
// progress line show the same figures.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace core {

struct RunProgress {
    std::size_t done = 0;  // files with a final state (completed or failed)
    std::size_t total = 0; // files of the run
    double elapsedSeconds = 0;

    // 0 until a file is done or a moment has passed.
    double FilesPerSecond() const;
    // The time left at the pace so far; none until a file is done. 0 once every file is.
    std::optional<double> RemainingSeconds() const;
    // done / total, 0 to 1 (1 for a run without files).
    double Fraction() const;
};

// "0:07", "12:34" or "1:02:03": whole seconds, rounded up while anything is left (a run never
// says 0:00 before it has ended).
std::u16string DurationText(double seconds);

} // namespace core
