// The header of a list: its header items side by side, a line under them.
#pragma once

#include "ui/CHorizontalLayoutUI.h"

class CListHeaderUI : public CHorizontalLayoutUI {
public:
    CListHeaderUI();
    const char16_t* GetClass() const override { return u"ListHeaderUI"; }
    static constexpr const char16_t* kInterfaceName = u"ListHeader";
    void* GetInterface(const char16_t* pstrName) override;
    SIZE EstimateSize(SIZE szAvailable) override;
    void PaintBorder(QPainter& painter) override;
};
