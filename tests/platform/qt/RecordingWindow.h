// A window procedure that records what it is sent, for the window-layer tests.
#pragma once

#include "platform/qt/Window.h"

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <string>
#include <vector>

namespace tessaro::test {

// Logs each message before acting on it, then hands it to DefWindowProcW, except where a case
// returns a result of its own. Create it with new: by default it deletes itself on the final
// message, so a test that reads it after the window is gone must clear deleteOnFinal first.
class RecordingWindow : public IWindowProc {
public:
    struct Posted {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        // Taken when the message is handled, not when it was posted: true if WindowProc ran on the
        // application object's thread.
        bool onUiThread;
    };
    struct Click {
        UINT msg;
        int x, y;
    };

    std::vector<UINT> messages;
    std::vector<std::pair<UINT, WPARAM>> log; // every message with its wParam
    std::vector<Posted> posted;               // WM_USER and above
    std::vector<Click> clicks;
    std::vector<WPARAM> sysCommands;
    std::vector<std::u16string> dropped;
    HDROP lastDrop = nullptr;
    int timers = 0;
    // Keeps this start value until the first WM_SIZE arrives.
    WPARAM lastSizeKind = 0xFFFF;
    LRESULT createResult = 0;
    LRESULT userResult = 0;
    // While x is 0, WM_GETMINMAXINFO goes on to the default handling with its structure untouched.
    POINT maxSize{0, 0};
    std::function<int(HWND, POINT)> hitTest;
    std::function<void()> onFinal;
    bool deleteOnFinal = true;

    LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        messages.push_back(msg);
        log.emplace_back(msg, wParam);
        switch (msg) {
        case WM_CREATE:
            return createResult;
        case WM_SIZE:
            lastSizeKind = wParam;
            break;
        case WM_NCHITTEST:
            if (hitTest)
                return hitTest(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            clicks.push_back({msg, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            break;
        case WM_SYSCOMMAND:
            sysCommands.push_back(wParam);
            break;
        case WM_TIMER:
            ++timers;
            break;
        case WM_GETMINMAXINFO:
            if (maxSize.x > 0) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMaxSize = maxSize;
                info->ptMaxPosition = {0, 0};
            }
            break;
        case WM_DROPFILES: {
            lastDrop = reinterpret_cast<HDROP>(wParam);
            // The index 0xFFFFFFFF asks for the number of dropped files instead of a path.
            const UINT count = DragQueryFileW(lastDrop, 0xFFFFFFFFu, nullptr);
            for (UINT i = 0; i < count; ++i) {
                std::u16string path;
                DragQueryFileW(lastDrop, i, &path);
                dropped.push_back(path);
            }
            // Comes after the loop because the paths are read through this handle; lastDrop keeps
            // only its value afterwards.
            DragFinish(lastDrop);
            return 0;
        }
        default:
            if (msg >= WM_USER) {
                posted.push_back({msg, wParam, lParam,
                                  QThread::currentThread() == QCoreApplication::instance()->thread()});
                return userResult;
            }
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    void OnFinalMessage(HWND) override
    {
        // Runs before the delete, so the callback can still read what was recorded.
        if (onFinal)
            onFinal();
        if (deleteOnFinal)
            delete this;
    }
};

} // namespace tessaro::test
