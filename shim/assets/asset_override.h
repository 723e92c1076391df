#pragma once
// The shim's side of the background overrides: the HDAssets root beside the game's
// program, files opened with full sharing, and the registry of shadows that installs the
// images. The protocol itself is background_overrides (asset_override_core.h).
#include "shim/assets/asset_override_core.h"

#include <cstdint>
#include <string>

struct r3_log_stream;

// Called once at start-up; the number of manifest entries.
unsigned asset_override_init(r3_log_stream* log);
// Called by the texture-load hooks after the real renderer returned `texture`.
int asset_override_texture(const char* name, std::uint32_t texture);

// Files as the overrides read them: UTF-8 paths, opened for reading and shared for
// reading, writing and deleting, identified by GetFileInformationByHandle.
asset_files& asset_win32_files();
// The game's program (the process's main module) as a UTF-8 path, or empty when its path
// does not fit MAX_PATH.
std::string asset_exe_path();

