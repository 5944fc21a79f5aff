// What the dialog builder asks its caller for: the controls of classes the toolkit does not know.
#pragma once

class CControlUI;

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    // Asked for every element whose class the toolkit does not know; null skips the element.
    virtual CControlUI* CreateControl(const char16_t* pstrClass) = 0;
};
