// Starts the batch worker on its own thread and keeps a second one from starting while the first
// is alive (after a cancel, the old worker still finishes its current file).
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "core/FilePipeline.h"
#include "core/IBatchOwner.h"

namespace core {

class BatchRunner {
public:
    BatchRunner() = default;
    // Waits for a worker that is still alive: the owner must outlive its worker.
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Starts BatchWorker(owner, options) on a new thread. Returns false, and starts nothing, while the
    // worker of an earlier Start is still alive, or when no thread could be created. When
    // endedMessage is not 0, the thread's last step posts it to the owner (wParam and lParam 0),
    // after IsAlive() has turned false: an owner learns of the end without waiting for it.
    bool Start(IBatchOwner& owner, UINT endedMessage = 0, PipelineOptions options = {});

    // True from a successful Start until the worker's last step has returned.
    bool IsAlive() const { return m_alive.load(); }

    // Blocks until the worker has ended. Never call it on the owner's thread while the worker may
    // still wait there (a message box, ResetRunStates): that would wait for itself.
    void Wait();

private:
    std::mutex m_mutex;
    std::thread m_thread;
    std::atomic<bool> m_alive{false};
};

} // namespace core
