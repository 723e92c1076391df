#pragma once
// `r3tool world OUT_DIR [--seed N] [--part NAME=FILE]... [--add REL=FILE]...`
#include <string>
#include <vector>

namespace testworld {

inline constexpr const char* kWorldUsage =
    "  world OUT [--seed N] [--part NAME=FILE] [--add REL=FILE]\n"
    "                                 the test world: installations, manifest, build data\n";

// Arguments after "world"; returns the process exit code, reports on stderr.
int runWorldCommand(const std::vector<std::string>& args);

}  // namespace testworld
