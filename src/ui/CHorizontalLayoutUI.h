// Places its children from left to right: fixed widths first, the rest shared equally by the
// children without a width.
#pragma once

#include "ui/CContainerUI.h"

class CHorizontalLayoutUI : public CContainerUI {
public:
    const char16_t* GetClass() const override { return u"HorizontalLayoutUI"; }
    static constexpr const char16_t* kInterfaceName = u"HorizontalLayout";
    void* GetInterface(const char16_t* pstrName) override;
    void SetPos(RECT rc) override;
};
