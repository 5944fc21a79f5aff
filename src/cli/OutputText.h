// What tessaro-batch writes for people and for scripts: the fixed words of the stdout lines, the
// escaping that keeps every name on one line, and the messages on standard error.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinDefs.h"

namespace cli {

// The state of an input as its stdout line gives it.
enum class LineState { Completed, Failed, Refused, LeftOut, Cancelled, Ready };

// "completed", "failed", "refused", "left-out" or "cancelled": fixed English words that scripts
// match, whatever the language of the messages.
const char* StateWord(LineState state);

// `name` as one line of valid UTF-8 that shows no control character: "\t", "\n" and "\r" for
// tab, newline and carriage return, "\\" for a backslash, "\xHH" for every byte of any other C0
// or C1 control character or DEL, and for every byte that is not part of well-formed UTF-8.
// The escaping can be undone exactly, and a name without any of these stays as it is.
std::string EscapeName(std::string_view name);
std::string EscapeName(const std::u16string& name);

// The text of `textId` in the current language with `arguments` (UTF-8, names escaped by the
// caller) in place of %1, %2, ...; as UTF-8.
std::string MessageText(UINT textId, const std::vector<std::string>& arguments = {});

// Writes "tessaro-batch: " and MessageText as one line to `stream` and flushes it.
void Tell(std::FILE* stream, UINT textId, const std::vector<std::string>& arguments = {});

} // namespace cli
