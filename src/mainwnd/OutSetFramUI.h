// The output settings panel: a container that brings its layout from "outsetfram.xml", built
// into the main window's paint manager. Its logic lives in the main window's handlers.
#pragma once

#include "ui/CContainerUI.h"

class CPaintManagerUI;

class OutSetFramUI : public CContainerUI {
public:
    // Builds "outsetfram.xml" of the current archive with the given paint manager and holds its
    // root as the only child; stays empty when the skin file gives nothing.
    explicit OutSetFramUI(CPaintManagerUI& manager);
    ~OutSetFramUI() override;
};
