// Builds a control tree from an XML skin file of the current skin archive, and applies the
// skin's window attributes (size, caption, size box, corner ellipse, minimum and maximum size),
// fonts and default attribute lists to the paint manager.
#pragma once

#include "ui/CStdString.h"
#include "ui/IDialogBuilderCallback.h"

class CControlUI;
class CPaintManagerUI;

class CDialogBuilder {
public:
    CDialogBuilder() = default;
    // xml: a file name inside the current archive, or XML text itself when it starts with '<'.
    // Returns the root control (owned by the caller until attached), or null when the file is
    // missing or not a skin, or builds no control; nothing is changed on the manager then.
    // A skin whose root is `Window`, built with a manager and no parent outside another build of
    // that manager, is the window's whole skin: the manager forgets the fonts, defaults and
    // window attributes of the skin built before (a rebuild after a language change shows only
    // the new skin's). A part built from inside a build (a custom control building its own file
    // in the builder callback) or into a parent control adds its fonts after the window's.
    CControlUI* Create(const CStdString& xml, const CStdString& type = CStdString(),
                       IDialogBuilderCallback* pCallback = nullptr, CPaintManagerUI* pManager = nullptr,
                       CControlUI* pParent = nullptr);
    // Why the last Create gave nothing (empty after a success).
    const CStdString& GetLastErrorMessage() const { return m_error; }

    // A new control of a class the toolkit knows ("Button", "List", ...), else null.
    static CControlUI* CreateKnownControl(const CStdString& className);

private:
    CStdString m_error;
};
