// Benchmark of a full HD installation from a local pack (not a ctest entry; run by
// tools/bench-hd-install.sh, in a build whose HD tables describe the benchmark's own data).
// The pack is the newest kept older program in DATA_FOLDER; the resources come from
// RESOURCE_FOLDER/ID.bin. Prints the time of `installHdBase` and of the pack digest check
// it begins with, measured once more on its own.
//   hd_install_bench DATA_FOLDER GAME_FOLDER RESOURCE_FOLDER
#include "launcher/base/files.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_pack.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/profiles/file_seam.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace launcher;

namespace {

double seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

LARGE_INTEGER now() {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hd_install_bench DATA_FOLDER GAME_FOLDER RESOURCE_FOLDER\n");
        return 2;
    }
    try {
        const Text data = fromUtf8(argv[1]), game = fromUtf8(argv[2]), resources = fromUtf8(argv[3]);
        std::atomic<int> progress{54};
        HdSources s{realFileSeam(), data, u"", u"", &progress, {}, {}};
        s.resource = [resources](int id) -> std::optional<std::string> {
            std::ifstream in(std::filesystem::path(wide(joinPath(resources, decimal(id) + u".bin"))), std::ios::binary);
            if (!in) return std::nullopt;
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const HdPackSizes sizes = hdPackSizes(hdInventory());
        Profile record;
        const LARGE_INTEGER a = now();
        installHdBase(s, game, record);
        const LARGE_INTEGER b = now();
        // The digest check of the pack's tail, the first step of the installation, alone.
        Text source;
        for (const char16_t* name : kHdKeptPrograms)
            if (source.empty() && GetFileAttributesW(wide(joinPath(data, name)).c_str()) != INVALID_FILE_ATTRIBUTES)
                source = joinPath(data, name);
        const LARGE_INTEGER c = now();
        const Text digest = fileSha256(source, sizes.localPack);
        const LARGE_INTEGER d = now();
        require(digest == hdPackDigest(), u"HD-Paket beschädigt.");
        // Where the time goes: the steps of the installation one by one, on the same data.
        std::string pack;
        pack.reserve(sizes.localPack + (1u << 20));  // a 32-bit process: no doubling of 300 MB
        const LARGE_INTEGER e = now();
        require(realFileSeam().readFile(source, ~0ull, [&](std::string_view piece) { pack.append(piece); }) ==
                    ReadStatus::ok,
                u"HD-Paket unvollständig.");
        const LARGE_INTEGER f = now();
        const auto* at = reinterpret_cast<const std::uint8_t*>(pack.data()) + pack.size() - sizes.localPack;
        std::uint64_t inflated = 0;
        std::string file;
        for (const HdRecord& r : hdInventory()) {
            require(inflateHdEntryInto(at, r.stored, r.size, file), u"Defekter HD-Inhalt: " + r.path);
            inflated += file.size();
            at += r.stored;
        }
        const LARGE_INTEGER g = now();
        for (const HdRecord& r : hdInventory()) fileSha256(joinPath(game, r.path));
        const LARGE_INTEGER h = now();
        std::printf("steps alone: reading the pack %.3f s, inflating every entry %.3f s (%.0f MB/s), digests of the "
                    "installed files %.3f s\n",
                    seconds(e, f), seconds(f, g), inflated / 1e6 / seconds(f, g), seconds(g, h));
        std::printf("install %.3f s (%zu files, %.1f MB installed, %.1f MB stored, progress %d); pack digest check "
                    "alone %.3f s\n",
                    seconds(a, b), hdInventory().size(), sizes.installed / 1e6, sizes.localPack / 1e6,
                    progress.load(), seconds(c, d));
    } catch (const Failure& f) {
        std::fprintf(stderr, "failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}
