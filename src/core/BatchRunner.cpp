/*
 * Runs one batch worker at a time on its own thread: m_alive turns a second Start away, and
 * m_mutex keeps Start and Wait from touching m_thread together.
 */
#include "core/BatchRunner.h"

#include <system_error>

#include "core/BatchWorker.h"

namespace core {

BatchRunner::~BatchRunner()
{
    Wait();
}

bool BatchRunner::Start(IBatchOwner& owner, UINT endedMessage, PipelineOptions options)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_alive.load())
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous worker has already returned
    // Set before the thread exists; set afterwards, it could overwrite the false of a worker that
    // ended at once.
    m_alive.store(true);
    try {
        m_thread = std::thread([this, &owner, endedMessage, options = std::move(options)] {
            BatchWorker(owner, options);
            m_alive.store(false);
            if (endedMessage != 0)
                owner.PostMessage(endedMessage, 0, 0);
        });
    } catch (const std::system_error&) {
        m_alive.store(false);
        return false;
    }
    return true;
}

void BatchRunner::Wait()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace core
