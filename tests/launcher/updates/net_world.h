#pragma once
// The Wine tests' side of the local test server (testworld/server): the folder it serves,
// its per-path rules and its request log. The server is started by net_with_server.sh.
#include "launcher/base/require.h"
#include "launcher/base/text.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace r3test::net {

inline std::filesystem::path root() {
    const char* v = std::getenv("R3_NET_ROOT");
    if (!v || !*v) throw std::runtime_error("R3_NET_ROOT is not set (run through ctest: net_with_server.sh)");
    return std::filesystem::path(v);
}

// A file served at `path` ("/a/b.bin") by every endpoint.
inline void serve(const std::string& path, const std::string& bytes) {
    auto p = root() / "files" / path.substr(1);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// Serves the world's D6.1 module archive (signed by `r3tool mods` into
// R3_BIN_DIR/mod-packages/bundesliga) where `bundesliga::fetchModule` asks for it; `twin`
// names one of its twins ("expired", "overlap", ...: the world's d61/twins.tsv).
inline void serveD61Module(const std::string& twin = "") {
    const char* bin = std::getenv("R3_BIN_DIR");
    if (!bin || !*bin) throw std::runtime_error("R3_BIN_DIR is not set (run through ctest)");
    const auto file = std::filesystem::path(bin) / "mod-packages" / "bundesliga" /
                      ("6100001" + (twin.empty() ? std::string() : "." + twin) + ".zip");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("no D6.1 module archive " + file.string());
    serve("/kurvenwart/Rasenko3-HD-Assets/main/mods-1/6100001.zip", std::string(std::istreambuf_iterator<char>(in), {}));
}

// Replaces the rules: lines "PATH TAB ACTION [TAB ARG...]".
inline void rules(const std::string& text) { std::ofstream(root() / "rules.tsv", std::ios::trunc) << text; }

inline void clearLog() { std::filesystem::remove(root() / "requests.log"); }

// Lines "PATH TAB RANGE TAB HOST TAB USER-AGENT", in arrival order.
inline std::vector<std::string> log() {
    std::ifstream in(root() / "requests.log");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

inline std::string show(const std::optional<std::u16string>& t) { return t ? launcher::toUtf8(*t) : "(no error)"; }

}  // namespace r3test::net
