// The user's own configuration folder, where whatever cannot live beside the program is kept:
// the protection key, and the settings file of an installed program.
#pragma once

#include <string>

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config, else ".config" in the home
// folder of the user's account. Empty when none of them is known.
std::string UserConfigFolder();

// "tessaro" inside UserConfigFolder(); it may not exist yet. Empty when that folder is unknown.
std::string ProgramConfigFolder();

// Creates ProgramConfigFolder(), and the configuration folder above it, with mode 0700 where they
// are missing. 0 when the folder is there afterwards, else the errno that stopped it (ENOENT
// when no configuration folder is known).
int MakeProgramConfigFolder();
