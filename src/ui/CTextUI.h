// A text that wraps onto as many lines as its box holds.
#pragma once

#include "ui/CLabelUI.h"

class CTextUI : public CLabelUI {
public:
    CTextUI();
    const char16_t* GetClass() const override { return u"TextUI"; }
    static constexpr const char16_t* kInterfaceName = u"Text";
    void* GetInterface(const char16_t* pstrName) override;
};
