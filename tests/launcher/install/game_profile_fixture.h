#pragma once
// Profiles that can really be started, for the game-start tests under Wine: a plain
// profile built from the world's GOG installation by the real builder, with the stand-in
// game logic R3Game.dll beside its program; and the same turned into an HD profile the
// way the HD installation leaves it (the game's renderer as R3REAL.dll, this build's
// shim as D3D_Dll.dll, the shim's digest in the record, a normalised "gl.cfg"). The world's renderer is not a
// loadable library, so an HD profile's shim ends the game when the game first calls it.
#include "launcher/base/files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/install/game_launch.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"

namespace r3test {

inline launcher::Profile startableProfile(const fs::path& data, const std::string& name, bool hd) {
    using namespace launcher;
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = fromUtf8(name);
    draft.source = textOf(binaryDir() / "world" / "installations" / "gog");
    draft.hdMode = false;
    draft.balancingMask = 0;
    Profile p = buildSelected(space, draft, u"", nullptr, true, nullptr);
    const fs::path game = pathOf(p.folder) / "Spiel";
    fs::copy_file(binaryDir() / "standin" / "logic" / "R3Game.dll", game / "R3Game.dll");
    if (hd) {
        fs::rename(game / "D3D_Dll.dll", game / "R3REAL.dll");
        fs::copy_file(binaryDir() / "D3D_Dll.dll", game / "D3D_Dll.dll");
        p.hdMode = true;
        p.hdVersion = u"1.0.28.1";
        p.hdDigest = fileSha256(textOf(game / "D3D_Dll.dll"));
        saveProfile(p);
        // The HD installation leaves a "gl.cfg" that keeps the screen as it is.
        normalizeGlCfg(realFileSeam(), textOf(game), false);
    }
    return p;
}

// The game logic's report: its "key=value" lines as a map (the last value of a key wins).
inline std::map<std::string, std::string> gameReport(const fs::path& game) {
    std::map<std::string, std::string> out;
    std::istringstream in(getFile(game / "r3game-report.txt"));
    for (std::string line; std::getline(in, line);) {
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

}  // namespace r3test
