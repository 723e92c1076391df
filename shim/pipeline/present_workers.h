#pragma once
// Scaling a picture for the window on the game's thread and a few helper threads at once:
// the output rows are cut into bands that each thread claims in turn, and the game's
// thread waits for the last ones it did not scale itself. A full-screen picture is one to eight million pixels a present; one thread
// alone takes about a millisecond for it under Wine.
#include "shim/pipeline/upscale.h"

// Scales `src` into `dst` with `scaler`, prepared here for their sizes. Helpers are started
// the first time a picture is large enough to share (one per further processor, at most
// three); without them, or with too little memory for the bands, the game's thread scales
// alone. False when not even that was possible (no memory for the taps).
bool present_scale(BilinearScaler& scaler, const PixelRows& src, const PixelRows& dst);

