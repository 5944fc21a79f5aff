/*
 * Alternates between testing a condition and running PumpMessages on the calling thread, up to a
 * fixed time limit.
 */
#include "support/qt/PumpUntil.h"

#include "platform/qt/Window.h"

#include <chrono>
#include <thread>

namespace tessaro::test {

bool PumpUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        PumpMessages();
        // The short sleep keeps the loop from using a whole processor while it waits.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace tessaro::test
