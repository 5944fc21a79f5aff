// Where the toolkit reads its skin files from: the current zip archive (a file in the resource
// folder, or a buffer in memory), or, when no archive is set, the resource folder itself.
#pragma once

#include "ui/CStdString.h"

#include <QByteArray>

namespace tessaro::ui {

void SetResourceFolder(const std::u16string& folder); // stored with a trailing separator
const std::u16string& ResourceFolder();

// Makes the named archive of the resource folder current. A cached archive is read once and kept
// for the life of the process; an uncached one is read from its file at each access. Returns false
// when the archive cannot be opened (it is still the current one: reads then fail).
bool SetResourceArchive(const CStdString& name, bool cached);
bool SetResourceArchiveBuffer(const void* data, std::size_t size);
void ClearResourceArchive();
const CStdString& ResourceArchiveName();

// One file of the current archive (names use '/' or '\', and are matched without regard to case
// when no exact match exists). False when it is missing or unreadable.
bool ReadResource(const CStdString& name, QByteArray* out);

} // namespace tessaro::ui
