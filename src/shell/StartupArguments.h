// What `tessaro` is asked on its command line: --help, --version, or files and folders to add.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/WinDefs.h"

struct StartupArguments {
    bool Help = false;
    bool Version = false;
    std::vector<std::string> Paths; // absolute, in the given order
    // Relative paths given while the current folder could not be read: none of them can be made
    // absolute (the running instance has another current folder), so the start refuses them.
    std::vector<std::string> Unresolved;
    std::string Unknown; // the first option that is not ours; empty when none
};

// Reads the arguments after the program name (after the UI toolkit took its own). "-h" and
// "--help", "--version"; "--" ends the options. Every other argument is a
// path, made absolute against currentFolder (the running instance may have another one); with no
// current folder (it could not be read) a relative path goes to Unresolved.
StartupArguments ParseStartupArguments(const std::vector<std::string>& arguments,
                                       const std::optional<std::string>& currentFolder);

// The process's current folder; none when it cannot be read (it was removed, or is out of reach).
std::optional<std::string> CurrentFolder();

// True when the arguments ask for --help or --version before any "--": the program answers
// without a display, before the toolkit starts.
bool AsksForHelpOrVersion(int argc, char** argv);

// The paths of a command line (the first start's, or those a later start sent) as the window
// takes them. The names are bytes, UTF-8 only by convention: every byte is kept (NativeToUtf16),
// so that a name that is not UTF-8 is listed and converted as that very file.
std::vector<std::u16string> NativePaths(const std::vector<std::string>& paths);
// Hands such paths to the window's drop intake.
BOOL DropPathsOnWindow(HWND window, const std::vector<std::string>& paths);
