#pragma once
// The stand-in renderer's imports as the supported build has them: DirectDrawCreate and
// DirectDrawEnumerateA from "ddraw.dll", MessageBoxA, MessageBoxW and GetClientRect from
// "user32.dll", with the GetClientRect address slot at module offset 0x5A5A4 and the two
// six-byte calls through it where the build has them (build data "renderer_layout").
#include <windows.h>

// Builds the import table inside the image section and points the module's import
// directory at it (while the library is being loaded, after the loader resolved its own
// imports); writes the two small routines around the call sites.
void standin_imports_init(unsigned char* base);

// GetClientRect through call site `site` (0: the one returning to client_rect_call_site_2,
// 1: client_rect_call_site_1), as the supported build asks for its client size.
BOOL standin_client_rect(HWND window, RECT* rect, int site);

// What the supported build does with DirectDraw when the hardware is set up: enumerates
// the drivers and creates (and releases) a DirectDraw object, through its import slots.
void standin_directdraw_probe(HWND window);
