// Benchmark of the D6.1 content step on the real file system (Win32, run under Wine by
// tools/bench-d61.sh): inputs of the real shape made here (the raw data archive with 877
// members, the banner program with 518 blocks, the program of the real layout), then per
// round the step into a fresh game folder against the floor: reading the three inputs once
// and writing every file the step leaves (the program, 877 data files, 518 pictures) once,
// from bytes prepared beforehand.
//   e2e_d61_bench.exe WORK_FOLDER [ROUNDS]
#include "launcher/base/require.h"
#include "launcher/install/d61_build.h"
#include "launcher/profiles/file_seam.h"
#include "tests/launcher/content/d61_module_fixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace launcher;
using namespace r3test::d61w;

namespace {

// Elapsed time as fractional seconds. The steady clock never runs backwards, so a system time
// change during a round cannot distort a measurement.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Passes the write's result to require, so a failed write stops the benchmark instead of letting a
// round go on and time an incomplete tree.
void writeFile(FileSeam& files, TextView path, const Bytes& bytes) {
    require(files.writeNewFile(path, asString(bytes)), u"Neue Datei nicht anlegbar: " + Text(path));
}

// Works on its own copy of the path, so the slashes in the tables stay as they are: "a/b.bmp"
// comes back as "a\b.bmp".
Text backslashed(Text rel) {
    for (char16_t& c : rel)
        if (c == u'/') c = u'\\';
    return rel;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means a missing argument, and 1 a failure during the run.
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_d61_bench WORK_FOLDER [ROUNDS]\n");
        return 2;
    }
    const Text root = fromUtf8(argv[1]);
    // Text that is no number makes atoi return 0, and max lifts that to 1. At least one round
    // therefore runs, which the medians below rely on: they index into the ratio lists without
    // testing for an empty one.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    FileSeam& files = realFileSeam();
    try {
        // The inputs and the expected outputs are made once, before any clock starts, and shared
        // by every round.
        World w;
        w.realShape();
        const Text in = joinPath(root, u"in");
        require(createFolders(files, in), u"Arbeitsordner konnte nicht erstellt werden.");
        const Text archive = joinPath(in, u"RF-Rohfile 2026-27.zip"), bannerExe = joinPath(in, u"R3_25-26.exe");
        writeFile(files, archive, w.archive);
        writeFile(files, bannerExe, w.bannerProgram);
        std::uint64_t dataBytes = 0, pictureBytes = 0;
        for (const Bytes& f : w.finalFiles) dataBytes += f.size();
        for (const Bytes& b : w.banners) pictureBytes += b.size();
        std::printf("inputs: archive %zu bytes (%zu files, %llu bytes unpacked), banner program %zu bytes (%zu pictures, "
                    "%llu bytes), program %zu bytes\n",
                    w.archive.size(), w.finalFiles.size(), static_cast<unsigned long long>(dataBytes),
                    w.bannerProgram.size(), w.banners.size(), static_cast<unsigned long long>(pictureBytes),
                    w.plain.size());

        D61Build build;
        build.rawArchive = archive;
        build.bannerSource = bannerExe;
        build.tables = &w.tables;
        std::vector<double> ratios, withReads, withBatchedReads;
        for (int round = 1; round <= rounds; ++round) {
            // The step, into a game folder as the copy leaves it.
            const Text folder = joinPath(root, u"Profil-" + decimal(round));
            const Text game = joinPath(folder, u"Spiel");
            // Folders and starting files are laid down before either run is timed, so their cost
            // counts for neither side.
            require(createFolders(files, joinPath(game, u"saves")), u"Arbeitsordner konnte nicht erstellt werden.");
            require(createFolders(files, joinPath(game, u"Data.r3\\Wappen")), u"Arbeitsordner konnte nicht erstellt werden.");
            writeFile(files, joinPath(game, u"rasenko3.exe"), w.plain);
            writeFile(files, joinPath(game, u"Data.r3\\Wappen\\Heim.BMP"), r3test::bytesOf("home club"));
            Profile work = w.profile(0);
            work.folder = folder;

            // The floor: the inputs read once, every output written once.
            const Text floor = joinPath(root, u"Boden-" + decimal(round));
            // Reads the program out of the game folder, so that folder must exist until this has
            // run. Creating the output folders is part of the measured time.
            auto floorRun = [&] {
                const auto start = std::chrono::steady_clock::now();
                std::uint64_t read = 0;
                for (const Text& path : {archive, bannerExe, joinPath(game, u"rasenko3.exe")})
                    require(files.readFile(path, 1u << 30, [&](std::string_view piece) { read += piece.size(); }) ==
                                ReadStatus::ok,
                            u"Lesefehler");
                require(createFolders(files, joinPath(floor, u"Data.g4\\Wappen")) &&
                            createFolders(files, joinPath(floor, u"Banden")),
                        u"Arbeitsordner konnte nicht erstellt werden.");
                writeFile(files, joinPath(floor, u"rasenko3.exe"), w.plainAfter);
                // Entry i of the tables names file i of the prepared bytes; the two lists must
                // keep the same order and length. The banners below are paired the same way.
                for (std::size_t i = 0; i < w.finalFiles.size(); ++i)
                    writeFile(files, joinPath(floor, u"Data.g4\\" + backslashed(w.tables.data[i].path)), w.finalFiles[i]);
                for (std::size_t i = 0; i < w.banners.size(); ++i)
                    writeFile(files, joinPath(floor, u"Banden\\" + w.tables.banners[i].name), w.banners[i]);
                return secondsSince(start);
            };
            // What the step's proofs add to it: every picture and every data file read back
            // twice (proved after its write, and again by the profile check).
            auto readBackRun = [&] {
                // Reads the tree that floorRun wrote, not the step's output, so floorRun has to
                // come first in the same round.
                const auto start = std::chrono::steady_clock::now();
                std::uint64_t read = 0;
                for (int pass = 0; pass < 2; ++pass) {
                    for (std::size_t i = 0; i < w.finalFiles.size(); ++i)
                        files.readFile(joinPath(floor, u"Data.g4\\" + backslashed(w.tables.data[i].path)), 1u << 30,
                                       [&](std::string_view piece) { read += piece.size(); });
                    for (std::size_t i = 0; i < w.banners.size(); ++i)
                        files.readFile(joinPath(floor, u"Banden\\" + w.tables.banners[i].name), 1u << 30,
                                       [&](std::string_view piece) { read += piece.size(); });
                }
                return secondsSince(start);
            };
            // The same read-backs as the step makes them: through the seam's batch read, 64
            // files a batch.
            auto batchedReadBackRun = [&] {
                // The path list is complete before the clock starts, so joining the paths is not
                // timed here, whereas readBackRun joins them while it is being timed.
                std::vector<Text> all;
                for (std::size_t i = 0; i < w.finalFiles.size(); ++i)
                    all.push_back(joinPath(floor, u"Data.g4\\" + backslashed(w.tables.data[i].path)));
                for (std::size_t i = 0; i < w.banners.size(); ++i)
                    all.push_back(joinPath(floor, u"Banden\\" + w.tables.banners[i].name));
                const auto start = std::chrono::steady_clock::now();
                for (int pass = 0; pass < 2; ++pass)
                    for (std::size_t i = 0; i < all.size(); i += 64) {
                        // The end is capped at the list's size, since the last batch is usually
                        // short. With 877 data files and 518 pictures there are 1395 paths: 21
                        // full batches, then one of 51.
                        const std::vector<Text> part(all.begin() + static_cast<std::ptrdiff_t>(i),
                                                     all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), i + 64)));
                        files.hashFiles(part, 1u << 30);
                    }
                return secondsSince(start);
            };
            // The content step's parts one after the other, as applyD61Content runs them.
            double parts[3] = {0, 0, 0};
            // Overwrites parts on each call, so the round's line must be printed before the next
            // round starts.
            auto stepRun = [&] {
                const auto start = std::chrono::steady_clock::now();
                checkD61Source(work, w.tables.r1);
                importBanners(files, bannerExe, game, w.tables);
                parts[0] = secondsSince(start);
                applyD61(files, game, work, archive, w.data, {}, {}, w.tables);
                // The clock runs on from one start, so the earlier parts are subtracted. Readings
                // of 1.0, 3.5 and 4.2 s give parts of 1.0, 2.5 and 0.7 s.
                parts[1] = secondsSince(start) - parts[0];
                checkD61Profile(files, work, {}, w.tables);
                parts[2] = secondsSince(start) - parts[0] - parts[1];
                return secondsSince(start);
            };
            double step = 0, base = 0, readBack = 0, batched = 0;
            // Odd rounds run the floor first and even rounds the step first, so files left in the
            // system's cache by the first run do not help the same side every time. In both
            // branches the read-backs follow floorRun, whose files they need.
            if (round % 2) {
                base = floorRun();
                readBack = readBackRun();
                batched = batchedReadBackRun();
                step = stepRun();
            } else {
                step = stepRun();
                base = floorRun();
                readBack = readBackRun();
                batched = batchedReadBackRun();
            }
            // With a step of 3 s, a floor of 2 s and read-backs of 1 s, the first ratio is 1.5 and
            // the second 1.0. The batched time takes the place of the plain read-back time and is
            // not added to it.
            ratios.push_back(step / base);
            withReads.push_back(step / (base + readBack));
            withBatchedReads.push_back(step / (base + batched));
            std::printf("round %d: D6.1 step %.3f s (pictures %.3f, program and Data.g4 with their check %.3f, profile "
                        "check %.3f), floor %.3f s, ratio %.2f; floor with every file read back twice %.3f s, ratio "
                        "%.2f; with them read back twice in batches %.3f s, ratio %.2f\n",
                        round, step, parts[0], parts[1], parts[2], base, step / base, base + readBack,
                        step / (base + readBack), base + batched, step / (base + batched));
            // Deleted only after both runs, as the floor reads from the game folder and the
            // read-backs from the floor's; the deletion itself is not timed.
            removeTree(files, folder);
            removeTree(files, floor);
        }
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        // For an even number of rounds this is the upper of the two middle values: with 4 rounds,
        // index 2, the third smallest.
        const double median = sorted[sorted.size() / 2];
        // The verdict compares the unrounded median, so 1.504 prints as 1.50 and still counts as
        // missed. A missed aim is only reported; the exit code stays 0.
        std::printf("D6.1 step against reading and writing its bytes once: median ratio %.2f of %d rounds (from %.2f to "
                    "%.2f), aim at most 1.5: %s\n",
                    median, rounds, sorted.front(), sorted.back(), median <= 1.5 ? "holds" : "missed");
        std::sort(withReads.begin(), withReads.end());
        std::printf("D6.1 step against that floor with every picture and data file read back twice: median ratio %.2f\n",
                    withReads[withReads.size() / 2]);
        std::sort(withBatchedReads.begin(), withBatchedReads.end());
        std::printf("D6.1 step against that floor with the read-backs in batches of the seam's batch read: median ratio "
                    "%.2f\n",
                    withBatchedReads[withBatchedReads.size() / 2]);
        // The inputs serve every round, so they go last. A failure jumps past this line and leaves
        // them in the work folder.
        removeTree(files, in);
    } catch (const Failure& f) {
        std::fprintf(stderr, "failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}
