#pragma once
// `r3tool mods KEY.pem OUT`: the test world's signed Balancing packages and the mod
// archives that carry them, with the twins the launcher must refuse.
#include <string>
#include <vector>

namespace r3tool {

extern const char* const kModsUsage;
int runModsCommand(const std::vector<std::string>& args);

}  // namespace r3tool
