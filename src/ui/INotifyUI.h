// A listener of a paint manager's notifications (AddNotifier).
#pragma once

#include "ui/TNotifyUI.h"

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};
