// Everything a window of the program needs from the toolkit.
#pragma once

#include "ui/CButtonUI.h"
#include "ui/CComboUI.h"
#include "ui/CContainerUI.h"
#include "ui/CControlUI.h"
#include "ui/CDialogBuilder.h"
#include "ui/CEditUI.h"
#include "ui/CHorizontalLayoutUI.h"
#include "ui/CLabelUI.h"
#include "ui/CListUI.h"
#include "ui/COptionUI.h"
#include "ui/CPaintManagerUI.h"
#include "ui/CRect.h"
#include "ui/CRichEditUI.h"
#include "ui/CStdString.h"
#include "ui/CTextUI.h"
#include "ui/CVerticalLayoutUI.h"
#if __has_include("ui/CWindowWnd.h")
#include "ui/CWindowWnd.h"
#endif
