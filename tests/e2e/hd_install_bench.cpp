// Benchmark of a full HD installation from a local pack (not a ctest entry; run by
// tools/bench-hd-install.sh, in a build whose HD tables describe the benchmark's own data).
// The pack is the newest kept older program in DATA_FOLDER; the resources come from
// RESOURCE_FOLDER/ID.bin. Prints the time of `installHdBase` (first, so that it meets the
// pack as the caller left it: cold when the caches were dropped), of the pack digest check
// it begins with, and of its steps, each measured once more on its own.
//   hd_install_bench DATA_FOLDER GAME_FOLDER RESOURCE_FOLDER
#include "launcher/base/files.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_local_pack.h"
#include "launcher/content/hd_pack.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/profiles/file_seam.h"

#include "tests/support/bench_clock.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

using namespace launcher;

namespace {

using r3bench::now;
using r3bench::seconds;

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
        // Where the time goes: the steps of the installation one by one on one thread, on the
        // same data, entry by entry as the installation reads it (a pack of a gigabyte does
        // not fit a 32-bit process whole).
        HANDLE pack = CreateFileW(wide(source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        require(pack != INVALID_HANDLE_VALUE, u"HD-Paket unvollständig.");
        LARGE_INTEGER back;
        back.QuadPart = -static_cast<LONGLONG>(sizes.localPack);
        require(SetFilePointerEx(pack, back, nullptr, FILE_END) != 0, u"HD-Paket unvollständig.");
        double reading = 0, inflating = 0, hashing = 0;
        std::uint64_t inflated = 0;
        std::vector<std::uint8_t> stored;
        std::string file;
        for (const HdRecord& r : hdInventory()) {
            stored.resize(r.stored);
            const LARGE_INTEGER e = now();
            DWORD got = 0;
            require(ReadFile(pack, stored.data(), r.stored, &got, nullptr) && got == r.stored, u"HD-Paket unvollständig.");
            const LARGE_INTEGER f = now();
            require(inflateHdEntryInto(stored.data(), stored.size(), r.size, file), u"Defekter HD-Inhalt: " + r.path);
            const LARGE_INTEGER g = now();
            const std::string digest = sha256Hex(file.data(), file.size());
            const LARGE_INTEGER h = now();
            require(fromUtf8(digest) == r.sha256, u"Prüfsumme stimmt nicht: " + r.path);
            reading += seconds(e, f);
            inflating += seconds(f, g);
            hashing += seconds(g, h);
            inflated += file.size();
        }
        CloseHandle(pack);
        std::printf("steps alone, one thread: reading the pack %.3f s, inflating every entry %.3f s (%.0f MB/s), "
                    "hashing them in memory %.3f s (%.0f MB/s); the installation unpacks on %zu worker threads\n",
                    reading, inflating, inflated / 1e6 / inflating, hashing, inflated / 1e6 / hashing, hdUnpackWorkers());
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
