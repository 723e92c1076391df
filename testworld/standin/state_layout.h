#pragma once
// The stand-in renderer's internal layout at the supported build's offsets (state words,
// screen objects, routines and method tables) inside its fixed-RVA writable image
// section (see renderer_image.cpp). Filled once when the library is loaded.

// `base` is the module base; the image section spans RVA 0x1000 to 0xA2000.
void standin_state_layout_init(unsigned char* base);
