/*
 * Parses the skin layout once, at construction, and adds its root only when one came back.
 */
#include "mainwnd/OutSetFramUI.h"

#include "ui/CDialogBuilder.h"

OutSetFramUI::OutSetFramUI(CPaintManagerUI& manager)
{
    CDialogBuilder builder;
    if (CControlUI* root = builder.Create(u"outsetfram.xml", CStdString(), nullptr, &manager))
        Add(root);
}

OutSetFramUI::~OutSetFramUI() = default;
