// Stacks its children from top to bottom: fixed heights first, the rest shared equally by the
// children without a height.
#pragma once

#include "ui/CContainerUI.h"

class CVerticalLayoutUI : public CContainerUI {
public:
    const char16_t* GetClass() const override { return u"VerticalLayoutUI"; }
    static constexpr const char16_t* kInterfaceName = u"VerticalLayout";
    void* GetInterface(const char16_t* pstrName) override;
    void SetPos(RECT rc) override;
};

namespace tessaro::ui {
// The stacking shared by both layouts. vertical: along y.
void StackChildren(CContainerUI& owner, const std::vector<CControlUI*>& items, const CRect& inner,
                   int childPadding, bool vertical, UINT crossAlign);
} // namespace tessaro::ui
