// The path of a file URL as the program names files (NativeToUtf16 of the name's bytes), for the
// places where Qt hands over files: drops and the file and folder dialogs.
#pragma once

#include <optional>
#include <string>

class QUrl;

// The path of a local file URL with every byte of its name kept, also one that is not UTF-8
// (QUrl::toLocalFile would turn such bytes into U+FFFD and so name another file). Nothing for a
// URL that is not a local file, or that names a host other than this one ("file://server/a.pdf"
// has the path "/a.pdf" here, which is another file as well).
std::optional<std::u16string> LocalPathOfUrl(const QUrl& url);
