// Runs functions on the UI thread in the order they were handed over, from any thread. Posted and
// sent window messages, and message boxes asked for by other threads, travel this way.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>
#include <future>
#include <memory>

namespace tessaro::platform {

class FunctionEvent : public QEvent {
public:
    static QEvent::Type Type;
    explicit FunctionEvent(std::function<void()> fn) : QEvent(Type), m_fn(std::move(fn)) {}
    void run()
    {
        if (m_fn)
            m_fn();
    }

private:
    std::function<void()> m_fn;
};

class Dispatcher : public QObject {
protected:
    bool event(QEvent* e) override;
};

// False when there is no application object yet.
bool PostToUiThread(std::function<void()> fn);
bool IsUiThreadNow();

// Runs fn on the UI thread and returns its result: directly there, otherwise handed over while
// the calling thread waits (as a message sent across threads does). `fallback` when nobody runs it.
template <class R, class F> R OnUiThread(F fn, R fallback)
{
    if (IsUiThreadNow())
        return fn();
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> answer = promise->get_future();
    if (!PostToUiThread([promise, fn]() mutable { promise->set_value(fn()); }))
        return fallback;
    promise.reset(); // a discarded call breaks the promise instead of leaving the caller waiting
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fallback;
    }
}

} // namespace tessaro::platform
