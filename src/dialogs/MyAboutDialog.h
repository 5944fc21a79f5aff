// The About dialog: what Tessaro does and who makes it, seven paragraphs of the string table in
// the current language in a read-only, scrolling text view.
#pragma once

#include <vector>

#include "shell/ModalDialogBase.h"

class CRichEditUI;
class IDialogOwner;

class MyAboutDialog : public ModalDialogBase {
public:
    const char16_t* GetWindowClassName() const override { return u"MyAboutDialog"; }
    CStdString GetSkinFile() override { return u"about_wnd.xml"; }
    // Looks up "view_richedit", empties it and appends the paragraphs 238 to 244 in order.
    void InitWindow() override;
    // "OKbtn", "closebtn": close.
    void Notify(TNotifyUI& msg) override;

    // Appends the texts of the ids one after the other, each read into a 1600-character buffer
    // (a longer text is cut); an id without a text in the current language adds nothing.
    void AppendParagraphs(const std::vector<UINT>& ids);

    void SetOwnerForm(IDialogOwner* form) { m_form = form; }

private:
    IDialogOwner* m_form = nullptr;
    CRichEditUI* m_richedit = nullptr;
};
