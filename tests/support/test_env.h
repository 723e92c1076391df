#pragma once
// Where the tests find the sources and the build, as passed by ctest (R3_SRC_DIR,
// R3_BIN_DIR). Under Wine these are Windows paths (Z:\...).
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace r3test {

inline std::filesystem::path envPath(const char* name) {
    const char* v = std::getenv(name);
    if (!v || !*v) throw std::runtime_error(std::string(name) + " is not set (run the test through ctest)");
    return std::filesystem::path(v);
}
inline std::filesystem::path sourceDir() { return envPath("R3_SRC_DIR"); }
inline std::filesystem::path binaryDir() { return envPath("R3_BIN_DIR"); }

}  // namespace r3test
