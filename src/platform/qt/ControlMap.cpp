#include "platform/qt/ControlMap.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace tessaro::platform {
namespace {

constexpr const char* kMapVariable = "TESSARO_CONTROL_MAP";

struct Entry {
    QWidget* key = nullptr; // compared only: the widget may be gone
    QPointer<QWidget> publisher;
    std::vector<MappedControl> controls;
};

bool SameControls(const std::vector<MappedControl>& a, const std::vector<MappedControl>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MappedControl& l, const MappedControl& r) {
                          return l.name == r.name && l.x == r.x && l.y == r.y && l.width == r.width &&
                                 l.height == r.height && l.enabled == r.enabled;
                      });
}

std::vector<Entry>& Entries()
{
    static std::vector<Entry> entries;
    return entries;
}

void WriteMap()
{
    const char* path = std::getenv(kMapVariable);
    if (!path || !*path)
        return;
    // Whole or not at all: a script polling the file never reads half of it.
    QSaveFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly))
        return;
    const std::string text = ControlMapText();
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.commit();
}

void Forget(const QWidget* key)
{
    auto& entries = Entries();
    const auto before = entries.size();
    std::erase_if(entries, [key](const Entry& e) { return e.key == key; });
    if (entries.size() != before)
        WriteMap();
}

// Rewrites the map when a publisher is shown or hidden (a hidden one is left out of the file) and
// when its window is enabled or disabled (a script waits for a button that the window blocks
// while a dialog is open).
class Watch : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Once the change is done: during its event the widget may not show its new state yet.
        if (type == QEvent::Hide || type == QEvent::Show || type == QEvent::EnabledChange)
            QMetaObject::invokeMethod(
                this, [] { WriteMap(); }, Qt::QueuedConnection);
        return false;
    }
};

Watch& TheWatch()
{
    static Watch watch;
    return watch;
}

int Device(double logical, double ratio)
{
    return static_cast<int>(std::lround(logical * ratio));
}

void AppendField(std::string& line, const std::string& field)
{
    if (!line.empty())
        line += '\t';
    // A name never holds a tab or a line end; a skin that gives one cannot break the format.
    for (char c : field)
        line += (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
}

std::string Line(const std::string& role, WId id, const std::string& name, int x, int y, int w, int h,
                 bool enabled)
{
    std::string line;
    for (const std::string& field :
         {role, std::to_string(static_cast<unsigned long long>(id)), name, std::to_string(x),
          std::to_string(y), std::to_string(w), std::to_string(h), std::string(enabled ? "1" : "0")})
        AppendField(line, field);
    return line + '\n';
}

} // namespace

bool ControlMapWanted()
{
    const char* path = std::getenv(kMapVariable);
    return path && *path;
}

void MapControls(QWidget* publisher, std::vector<MappedControl> controls)
{
    if (!publisher || !ControlMapWanted())
        return;
    auto& entries = Entries();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [publisher](const Entry& e) { return e.key == publisher; });
    if (it == entries.end()) {
        publisher->installEventFilter(&TheWatch());
        if (QWidget* top = publisher->window(); top != publisher)
            top->installEventFilter(&TheWatch());
        QObject::connect(publisher, &QObject::destroyed, &TheWatch(), [publisher] { Forget(publisher); });
        entries.push_back(Entry{publisher, publisher, std::move(controls)});
    } else {
        if (SameControls(it->controls, controls))
            return;
        it->controls = std::move(controls);
    }
    WriteMap();
}

std::string ControlMapText()
{
    std::string text = "# role\twindow\tcontrol\tx\ty\twidth\theight\tenabled\n";
    std::vector<const QWidget*> windowsDone;
    for (const Entry& entry : Entries()) {
        QWidget* publisher = entry.publisher.data();
        if (!publisher || !publisher->isVisible())
            continue;
        QWidget* top = publisher->window();
        const WId id = top->internalWinId();
        if (!id)
            continue;
        const std::string role =
            top->windowRole().isEmpty() ? std::string("window") : top->windowRole().toStdString();
        const double ratio = top->devicePixelRatioF();
        if (std::find(windowsDone.begin(), windowsDone.end(), top) == windowsDone.end()) {
            windowsDone.push_back(top);
            text += Line(role, id, "*", 0, 0, Device(top->width(), ratio), Device(top->height(), ratio),
                         top->isEnabled());
        }
        const QPoint offset = publisher == top ? QPoint(0, 0) : publisher->mapTo(top, QPoint(0, 0));
        for (const MappedControl& c : entry.controls) {
            if (c.name.empty() || c.width <= 0 || c.height <= 0)
                continue;
            text += Line(role, id, QString::fromStdU16String(c.name).toStdString(),
                         Device(c.x + offset.x(), ratio), Device(c.y + offset.y(), ratio),
                         Device(c.width, ratio), Device(c.height, ratio), c.enabled && top->isEnabled());
        }
    }
    return text;
}

} // namespace tessaro::platform
