// Where the running program lives: the settings file, the skins and the help documents sit beside it.
#pragma once

#include <string>

// The full path of the running executable, resolved through /proc/self/exe (so a program started
// through a symbolic link reports the real file). Empty when the kernel does not tell.
std::u16string GetModuleFilePath();

// The folder of the running executable, always ending with "/". Empty when the path is unknown.
std::u16string GetModuleFolder();
