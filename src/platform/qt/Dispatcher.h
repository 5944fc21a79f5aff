// Runs functions on the UI thread in the order they were handed over, from any thread. Posted and
// sent window messages, and message boxes asked for by other threads, travel this way.
#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

namespace tessaro::platform {

class FunctionEvent : public QEvent {
public:
    static QEvent::Type Type;
    explicit FunctionEvent(std::function<void()> fn) : QEvent(Type), m_fn(std::move(fn)) {}
    void run()
    {
        if (m_fn) m_fn();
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

}  // namespace tessaro::platform
