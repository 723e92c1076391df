// Balancing under Wine with the test world: the built-in builder's programs carry the
// checksum imagehlp computes and still start; a profile built with Balancing through the
// real job passes the file check; the world's signed package applied in a staged change,
// the option change rebuilt from the original, and the step interrupted at every file
// operation leaves the old or the new profile.
#include "launcher/base/files.h"
#include "launcher/content/balancing05.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/mod_package_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/support/installer_registry.h"
#include "tests/support/win_folders.h"

#include <imagehlp.h>

#include <cstdio>

using namespace launcher;
using namespace r3test;

namespace {

fs::path installations() { return binaryDir() / "world" / "installations"; }
fs::path packageFile(const char* name) { return binaryDir() / "mod-packages" / name; }
Bytes bytesOf(const fs::path& p) {
    const std::string s = getFile(p);
    return Bytes(s.begin(), s.end());
}
// Reads four bytes, lowest first, at a fixed offset that fits the programs of the test world; the
// data must be at least 396 bytes long. The top byte is widened before the shift, because as an
// int a value from 128 up would run into the sign bit.
std::uint32_t storedChecksum(const Bytes& b) {
    return b[392] | b[393] << 8 | b[394] << 16 | static_cast<std::uint32_t>(b[395]) << 24;
}

// Returns the exit code, or -1 if the program could not be started. If it is still running after
// 30 seconds, Windows reports 259 as its code, so a hanging program fails the comparison with 7.
long runProgram(const fs::path& exe) {
    // The quotes keep a path with blanks together. CreateProcessW may write into its command line,
    // so it has to be a buffer of our own and not a literal.
    std::wstring cmd = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, exe.parent_path().wstring().c_str(),
                        &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

// Runs the real build job without a fault seam of its own and with HD mode off, so that Balancing
// is the content under test. The mask selects the options, one bit for each.
Profile buildWithBalancing(const fs::path& data, const char* installation, std::uint32_t mask) {
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = u"Balancing";
    draft.source = textOf(installations() / installation);
    draft.hdMode = false;
    draft.balancingMask = mask;
    ProfileContent content;
    // The job calls this hook with the working profile and the path of the program; the
    // interrupted build test below wraps the same step to learn when it begins.
    content.balancing = modules::balancingBuildStep;
    return buildSelected(space, draft, u"", nullptr, true, nullptr, content);
}

modules::PartFetcher noParts() { return {}; }

}  // namespace

TEST(BalancingFiles, ProgramsCarryImagehlpsChecksumAndStart) {
    const fs::path dir = freshFolder("balancing-programs");
    // The index is the edition as well: 0 is the gog program, 1 the cd program, for the builder
    // and for the table of expected sizes alike.
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const Text original = textOf(installations() / (e == 0 ? "gog" : "cd") / "rasenko3.exe");
        // 0x3FFFFF has the lowest 22 bits set, that is, all options. After it come the 22 masks
        // reached by toggling one option from nothing, and one mixed selection.
        std::vector<std::uint32_t> masks = {0x3FFFFF};
        for (std::uint32_t k = 0; k < 22; ++k) masks.push_back(toggleBalancingOption(0, k, 22));
        std::uint32_t random = 0;
        // The seed is fixed, so the mixed mask is the same on every run. The top bit of r decides
        // about option k; it is set in the starting value, so option 0 is toggled.
        for (std::uint32_t k = 0, r = 0x9E3779B9u; k < 22; ++k, r = r * 1664525u + 1013904223u)
            if (r >> 31) random = toggleBalancingOption(random, k, 22);
        masks.push_back(random);
        for (std::uint32_t m : masks) {
            SCOPED_TRACE(m);
            Bytes out;
            ASSERT_EQ(toUtf8(modules::buildBalancing05(original, e, m, out)), "");
            EXPECT_EQ(out.size(), balancing05().editions[e].resultSize);
            // The options are read back from the finished bytes alone, which shows that the
            // selection really arrived in the program.
            EXPECT_EQ(derivedBalancing05Mask(out, e), m);
            const fs::path file = dir / ("e" + std::to_string(e) + "-" + std::to_string(m) + ".exe");
            putFile(file, std::string(out.begin(), out.end()));
            DWORD header = 0, computed = 0;
            std::wstring w = file.wstring();
            // imagehlp works on a file, hence the copy on disk. It returns the checksum stored in
            // the header and the one it computes itself; both have to match the bytes that were
            // built.
            ASSERT_EQ(MapFileAndCheckSumW(w.data(), &header, &computed), CHECKSUM_SUCCESS);
            EXPECT_EQ(computed, storedChecksum(out));
            EXPECT_EQ(header, computed);
            // The loader takes the image with its two added sections and the stub hands
            // over to the game logic beside it, which answers 7.
            if (m == 0x3FFFFF) {
                fs::copy_file(binaryDir() / "testworld-probe" / "R3Game.dll", dir / "R3Game.dll",
                              fs::copy_options::overwrite_existing);
                r3test::InstallerRegistry registry;
                // The folder registered here has to come back in game-folder.txt, which ties the
                // started program to the registration and not just to its exit code.
                ASSERT_TRUE(registry.registerFolder(L"C:\\GOG Games\\RASENKO 3"));
                EXPECT_EQ(runProgram(file), 7);
                EXPECT_EQ(getFile(dir / "game-folder.txt"), "C:\\GOG Games\\RASENKO 3");
                fs::remove(dir / "R3Game.dll");
                // Removed so that the next edition's run has to write the file itself and cannot
                // pass on an old one.
                fs::remove(dir / "game-folder.txt");
            }
            fs::remove(file);
        }
    }
    Bytes out;
    // Searching backwards from position 0 can only match at the start, so this tests the beginning
    // of the message and leaves open what follows. Error 2 is Windows' file not found.
    EXPECT_EQ(toUtf8(modules::buildBalancing05(textOf(dir / "fehlt.exe"), 0, 1, out)).rfind(
                  "Originaldatei konnte nicht geöffnet werden (Windows-Fehler 2).", 0),
              0u);
}

TEST(BalancingFiles, ProfileBuiltWithBalancingPassesTheFileCheck) {
    const fs::path root = freshFolder("balancing-build");
    // Both editions with all options, then one reduced selection. Only the full selection has a
    // digest in the table to compare with, hence the condition on the mask below.
    for (const auto& [installation, mask] : {std::pair{"gog", 0x3FFFFFu}, std::pair{"cd", 0x3FFFFFu},
                                             std::pair{"gog", toggleBalancingOption(0, 9, 22)}}) {
        SCOPED_TRACE(installation);
        const Profile made = buildWithBalancing(root / "Rasenko3-HD-Fan", installation, mask);
        EXPECT_NO_THROW(checkProfileFiles(made));
        // The digest in the profile must be that of the program on disk, or the recorded state and
        // the files would drift apart.
        EXPECT_EQ(made.exeDigest, fileSha256(made.folder + u"\\Spiel\\rasenko3.exe"));
        if (mask == 0x3FFFFF) {
            EXPECT_EQ(made.exeDigest, balancing05().editions[made.edition].fullSha);
        }
        // What the job returned and what it saved must be the same profile, since later starts
        // know only the saved one.
        EXPECT_EQ(loadProfile(made.folder), made);
    }
}

TEST(BalancingFiles, PackageInAStagedChangeThenAnOptionChangeFromTheOriginal) {
    const fs::path data = freshFolder("balancing-package") / "Rasenko3-HD-Fan";
    const Profile made = buildWithBalancing(data, "gog", 0x3FFFFF);
    const Bytes package = bytesOf(packageFile("balancing-0.6.r3mod"));
    ProfileSpace space = launcherSpace(textOf(data), nullptr);

    // The lambda gets a working profile and the staged folder. It must write to the staged folder
    // and not to made.folder, which is still the live profile until the change succeeds.
    Profile updated = changeProfileInPlace(space, made, [&](Profile& work, TextView staged) {
        modules::applyModPackage(space, Text(staged) + u"\\Spiel", work, true, package, u"0.6", false, noParts());
    });
    EXPECT_EQ(updated.balancingVersion, u"0.6");
    EXPECT_EQ(updated.balancingCount, 22u);
    EXPECT_EQ(loadProfile(made.folder), updated);
    EXPECT_NO_THROW(checkProfileFiles(updated));
    // The package is kept byte for byte because the option change further down builds from this
    // copy and not from the file the update came from.
    EXPECT_EQ(getFile(pathOf(made.folder) / "Balancing.r3mod"), std::string(package.begin(), package.end()));
    const std::string report = getFile(pathOf(made.folder) / "Balancing-Update.txt");
    const Text expected = u"\uFEFFBalancing 0.5 \u2192 0.6\n";
    // The report is UTF-16 with a byte order mark, so the expected text is compared as raw memory,
    // two bytes for each code unit.
    EXPECT_EQ(report, std::string(reinterpret_cast<const char*>(expected.data()), expected.size() * 2));

    // The option change reads the kept package and starts from the original: options
    // switched off come back as the original bytes.
    const std::uint32_t fewer = toggleBalancingOption(0x3FFFFF, 11, 22);
    Profile changed = changeProfileInPlace(space, updated, [&](Profile& work, TextView staged) {
        work.balancingMask = fewer;
        // Read from the staged folder, so the package has to be carried into the staged copy along
        // with the program.
        const Bytes kept = bytesOf(pathOf(Text(staged)) / "Balancing.r3mod");
        modules::applyModPackage(space, Text(staged) + u"\\Spiel", work, true, kept, u"", true, noParts());
    });
    EXPECT_EQ(changed.balancingMask, fewer);
    EXPECT_EQ(changed.balancingVersion, u"0.6");
    EXPECT_NO_THROW(checkProfileFiles(changed));
    const Bytes now = bytesOf(pathOf(made.folder) / "Spiel" / "rasenko3.exe");
    // Deriving the mask again proves that option 11 is gone from the program itself and not only
    // from the profile's record.
    EXPECT_EQ(derivedBalancing05Mask(now, 0), fewer);

    // A locked profile takes no package; an expired one is refused; the live profile
    // stays as it was.
    Profile locked = changed;
    // Only this copy is locked. The call below works on the live folder without staging, so the
    // refusal has to come before anything is written; the comparison at the end would show a
    // change.
    locked.lock = 2;
    EXPECT_EQ(failureText([&] {
                  Profile w = locked;
                  modules::applyModPackage(space, made.folder + u"\\Spiel", w, true, package, u"", false, noParts());
              }),
              "Version ist fixiert.");
    EXPECT_EQ(failureText([&] {
                  changeProfileInPlace(space, changed, [&](Profile& work, TextView staged) {
                      // Sets the working copy back so that 0.6 is again above the installed
                      // version and the refusal comes from the expiry.
                      work.balancingVersion = u"0.5";
                      modules::applyModPackage(space, Text(staged) + u"\\Spiel", work, true,
                                               bytesOf(packageFile("balancing-0.6-expired.r3mod")), u"", false,
                                               noParts());
                  });
              }),
              "Update abgelaufen");
    // Covers both refusals at once: neither may have left a trace in the saved profile.
    EXPECT_EQ(loadProfile(made.folder), changed);
}

TEST(BalancingFiles, ArchivesOfTheWorldByTheMemberRule) {
    // The member has to come out of the archive byte for byte as the package that also lies there
    // on its own.
    const Bytes good = modules::archiveMember(bytesOf(packageFile("mods-1/7310.zip")), true);
    EXPECT_TRUE(good == bytesOf(packageFile("balancing-0.6.r3mod")));
    for (const char* refused : {"mods-1/7312.zip", "mods-1/7313.zip", "mods-1/7314.zip"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(failureText([&] { modules::archiveMember(bytesOf(packageFile(refused)), true); }),
                  "Unpassendes oder beschädigtes Mod-Paket.");
    }
}

// Every file operation of the change with the package, failed in turn: afterwards (and
// after the start-up recovery) the live profile is the old or the new one, complete.
// Where a failure still ended in the new profile, the old one is built again for the
// next call number.
TEST(BalancingFiles, InterruptedPackageStepLeavesTheOldOrTheNewProfile) {
    const fs::path data = freshFolder("balancing-faults") / "Rasenko3-HD-Fan";
    Profile made = buildWithBalancing(data, "cd", 0x3FFFFF);
    const Bytes package = bytesOf(packageFile("balancing-0.7-24.r3mod"));
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    // n is the number of the file operation that fails, counted from 1. endedOld counts the
    // failures after which the old profile was still in place.
    std::uint64_t n = 1, endedOld = 0;
    // The loop normally ends at the break, once a change finishes with fewer than n operations.
    // The limit only keeps a change that never gets through from running on without end.
    for (; n < 400; ++n) {
        SCOPED_TRACE(n);
        // A new seam for each pass starts counting at the beginning again, so n means the same
        // position in the change every time.
        FaultSeam faults(realFileSeam());
        faults.failAt = n;
        // Same data folder and checks as the normal space, but with file operations that can fail.
        // Recovery below uses the normal space and therefore runs undisturbed.
        ProfileSpace faulty{faults, space.dataFolder, nullptr, space.checkFiles};
        try {
            changeProfileInPlace(faulty, made, [&](Profile& work, TextView staged) {
                modules::applyModPackage(faulty, Text(staged) + u"\\Spiel", work, true, package, u"", false, noParts());
            });
        } catch (const Failure&) {
        }
        // Has to run before the profile is loaded: an interruption may leave a state that only the
        // start-up recovery turns back into a complete profile.
        recoverInterruptedChanges(space);
        const Profile live = loadProfile(made.folder);
        const bool isNew = live.balancingVersion == u"0.7" && live.balancingCount == 24u;
        EXPECT_TRUE(live == made || isNew);
        EXPECT_NO_THROW(checkProfileFiles(live));
        // Nothing failed, so the change ran through from start to end and the old profile is no
        // longer an acceptable result.
        if (!faults.injected()) {
            EXPECT_TRUE(isNew);
            break;
        }
        if (isNew) {
            r3test::removeTree(made.folder);
            // The new record replaces made as well, because the comparison with the old profile in
            // the next pass needs the one that is now on disk.
            made = buildWithBalancing(data, "cd", 0x3FFFFF);
        } else {
            ++endedOld;
        }
    }
    // Shows that the loop was left by the break and not by the limit.
    EXPECT_LT(n, 400u);
    // At least one failure must really have stopped the change; if every pass ended in the new
    // profile, the test would say nothing about going back.
    EXPECT_GT(endedOld, 0u);
    // The last pass injected no failure, hence n - 1: if pass 61 gets through, 60 operations were
    // failed.
    std::printf("package step: %llu call numbers failed in turn, %llu ended in the old profile\n",
                static_cast<unsigned long long>(n - 1), static_cast<unsigned long long>(endedOld));
}

// A new profile with Balancing, every file operation from the Balancing step on failed in
// turn: afterwards there is no profile or the complete one, never a half-built folder.
TEST(BalancingFiles, InterruptedBuildStepLeavesNoProfileOrTheCompleteOne) {
    const fs::path data = freshFolder("balancing-build-faults") / "Rasenko3-HD-Fan";
    std::uint64_t stepStart = 0;
    auto build = [&](FaultSeam& faults) {
        ProfileSpace real = launcherSpace(textOf(data), nullptr);
        ProfileSpace space{faults, real.dataFolder, nullptr, real.checkFiles};
        Profile draft;
        draft.name = u"Balancing";
        draft.source = textOf(installations() / "gog");
        draft.hdMode = false;
        draft.balancingMask = toggleBalancingOption(0, 7, 22);
        ProfileContent content;
        content.balancing = [&](const Profile& work, TextView exe) {
            // Only the counting run has failAt 0. It notes how many operations came before the
            // step, and the failing runs leave that number alone.
            if (faults.failAt == 0) stepStart = faults.calls();
            return modules::balancingBuildStep(work, exe);
        };
        return buildSelected(space, draft, u"", nullptr, true, nullptr, content);
    };
    {
        FaultSeam counting(realFileSeam());
        build(counting);
        // With 0 the loop below would start at the first operation of the build and miss the step
        // it is meant for.
        ASSERT_GT(stepStart, 0u);
        // The counting run leaves a complete profile behind, which would otherwise be found among
        // the leftovers of the first failing run.
        r3test::removeTree(textOf(data / "Profile"));
    }
    // Fails the eight operations after the start of the step in turn: with stepStart at 40 these
    // are 41 to 48.
    for (std::uint64_t n = stepStart + 1; n <= stepStart + 8; ++n) {
        SCOPED_TRACE(n);
        FaultSeam faults(realFileSeam());
        faults.failAt = n;
        std::optional<Profile> made;
        try {
            made = build(faults);
        } catch (const Failure&) {
        }
        std::vector<fs::path> left;
        // No recovery runs before this look at the folder, so a failed build has to clean up after
        // itself.
        for (const auto& e : fs::directory_iterator(data / "Profile")) left.push_back(e.path());
        if (made) {
            // Exactly one entry, so a finished profile may not have a temporary folder left beside
            // it either.
            ASSERT_EQ(left.size(), 1u);
            EXPECT_NO_THROW(checkProfileFiles(loadProfile(made->folder)));
            r3test::removeTree(made->folder);
        } else {
            // The message after the check is only evaluated when the check fails, so front is
            // never asked of an empty list.
            EXPECT_TRUE(left.empty()) << left.front();
        }
    }
}

// The option change of a profile on the built-in 0.5 needs no package: the program is
// built again from the source's original with the new mask, and nothing is kept as a
// package. A source that turned into the other edition is refused.
TEST(BalancingFiles, OptionChangeOnTheBuiltInVersionAndASourceOfAnotherEdition) {
    const fs::path data = freshFolder("balancing-builtin") / "Rasenko3-HD-Fan";
    const Profile made = buildWithBalancing(data, "cd", 0x3FFFFF);
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    for (std::uint32_t mask : {toggleBalancingOption(0, 4, 22), 0u}) {
        SCOPED_TRACE(mask);
        // The profile is loaded anew in each pass because the pass before has changed it on disk.
        const Profile changed = changeProfileInPlace(space, loadProfile(made.folder), [&](Profile& work, TextView staged) {
            work.balancingMask = mask;
            // The empty package stands for the built-in version, so the step has to go back to the
            // source's program for its bytes.
            modules::applyModPackage(space, Text(staged) + u"\\Spiel", work, true, {}, u"", true, noParts());
        });
        EXPECT_EQ(changed.balancingVersion, u"0.5");
        EXPECT_NO_THROW(checkProfileFiles(changed));
        const Bytes now = bytesOf(pathOf(made.folder) / "Spiel" / "rasenko3.exe");
        EXPECT_EQ(derivedBalancing05Mask(now, 1), mask);
        // With no option selected the result must equal the source's program completely, checksum
        // and length included.
        if (mask == 0) {
            EXPECT_TRUE(now == bytesOf(installations() / "cd" / "rasenko3.exe"));
        }
        EXPECT_FALSE(fs::exists(pathOf(made.folder) / "Balancing.r3mod"));
        // The report is written even though the version stays the same, and it then names 0.5 on
        // both sides.
        const Text report = u"\uFEFFBalancing 0.5 \u2192 0.5\n";
        EXPECT_EQ(getFile(pathOf(made.folder) / "Balancing-Update.txt"),
                  std::string(reinterpret_cast<const char*>(report.data()), report.size() * 2));
    }

    Profile other = loadProfile(made.folder);
    other.source = textOf(installations() / "gog");
    EXPECT_EQ(failureText([&] {
                  changeProfileInPlace(space, loadProfile(made.folder), [&](Profile& work, TextView staged) {
                      // The profile was built from the cd edition, and its working copy now points
                      // to the gog one. The step has to notice this, since the offsets and results
                      // of one edition do not fit the other.
                      work.source = other.source;
                      modules::applyModPackage(space, Text(staged) + u"\\Spiel", work, true, {}, u"", true, noParts());
                  });
              }),
              "Edition der Quelle hat sich geändert.");
}
