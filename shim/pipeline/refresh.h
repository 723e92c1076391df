#pragma once
// Refilling a shadow from its native pixels and bringing its palette in line (used by the
// registry's ensure and the unlock hook).
#include "shim/assets/shadow_registry.h"

bool pipeline_refresh(ShadowEntry& e);
bool pipeline_sync_palette(ShadowEntry& e);
