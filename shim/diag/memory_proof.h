#pragma once
// Memory of the real renderer, the game or DirectDraw objects is read only after it was
// proved committed, accessible and no guard page over the whole range. Every floor reads
// such memory, the DirectDraw observers first; the one VirtualQuery walk behind both is
// with the screen state (shim/core/screen_state.cpp).
#include <cstddef>

bool memory_readable(const void* address, std::size_t size);
bool memory_writable(void* address, std::size_t size);
// Copies the zero-terminated text at `text` into `out` with its zero byte, reading only
// memory proved readable on the way; false when it has no end there or within `capacity`
// bytes.
bool memory_read_text(const char* text, char* out, std::size_t capacity);
