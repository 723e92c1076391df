#pragma once
// The launcher's own part of the build data: the tables that describe the bytes of the HD
// 1.0.20 shim build (the HD inventory, the launcher's resource table, the local pack's
// digest, "shim_builds" and "reference_digests") and the launcher's version ("launcher").
// The shim links only the shared part (build_data.h): it cannot carry its own digest, and
// a new launcher version must not change its bytes. These tables are not found there.
#include "builddata/build_data.h"

namespace build_data {

// The launcher's table NAME, or nullptr when the data folder has none.
const Table* launcherTable(std::string_view name);

// Field `field` of the row `key` in the launcher's table `name`; nullopt when absent.
std::optional<std::string_view> launcherValue(std::string_view name, std::string_view key, std::size_t field = 1);

}  // namespace build_data
