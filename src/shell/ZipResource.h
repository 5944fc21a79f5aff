// Archives held in the executable itself, by resource id: the stand-in for "ZIPRES" resources.
// The build embeds an archive and registers it before any window exists; a window whose skin has
// no current archive falls back on resource 101 (WindowImplBase).
#pragma once

#include <cstddef>

// Registers (or replaces, or with size 0 removes) the archive of a resource id. The bytes must stay
// valid while they are registered (embedded data lives for the process).
void RegisterZipResource(unsigned int id, const void* data, std::size_t size);

// Makes the archive of a resource id the toolkit's current skin archive. Its bytes are copied into
// a buffer that lives until the process ends. False, and nothing changed, when the resource is
// missing or empty.
bool UseZipResourceAsSkin(unsigned int id);
