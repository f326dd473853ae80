// MapGuard: keeps a read-only file map from killing the program when the file
// shrinks under it. Touching a mapped page past a file's new end raises
// SIGBUS; for a registered map the process-wide handler puts a zero-filled
// page in its place, marks the map as changed and lets the read go on, so the
// reader sees zeros instead of dying. A SIGBUS anywhere else keeps its usual
// effect (the handler that was there before, or the default: the end).
#pragma once

#include <cstddef>

namespace platform {
namespace mapguard {

// Registers a map of `length` bytes at `begin`; returns its slot, or -1 when
// the registry is full or the handler cannot be installed (the caller then
// must not use the map). Installs the handler the first time.
int Register(const void* begin, size_t length);

// Whether a fault was caught in the slot's map since it was registered.
bool Damaged(int slot);

// Frees the slot; call before the map is removed.
void Unregister(int slot);

}  // namespace mapguard
}  // namespace platform
