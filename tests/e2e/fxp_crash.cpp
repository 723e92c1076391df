// The FXP change job killed in a real process: a child installs FXP 1.50 with options 1 + 8
// on a profile made of the world's game files and is terminated right before its k-th
// file-seam call (k = 1, 2, ... until a run gets through); then the start-up recovery runs
// and the profile folder holds exactly the old or exactly the new profile. The same job
// with each seam call failing in turn ends the same way. The profile check is the
// launcher's own.
//
// Child role: fxp_crash --child DATA KILL_AT   (KILL_AT 0 = never)
#include "launcher/base/files.h"
#include "launcher/content/fxp_apply.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"

#include <cstdio>
#include <iostream>

using namespace launcher;
using namespace r3test;

namespace {

// Exit code of a child that ended itself on purpose. It differs from 0 and 1, which runChild
// returns, and from 1000, which stands for a failed start or a timeout, so the loop below can tell
// the cases apart.
constexpr int kKilledCode = 99;
constexpr std::uint32_t kFlags = 9;

fs::path world() { return binaryDir() / "world"; }

fxp::ScriptSource worldScript() {
    return [](bool older) {
        const fs::path archive = world() / "fxp" / (older ? "Rasenko3-Patch-1.47.1.zip" : "Rasenko3-Patch-1.50.zip");
        return fxp::scriptFromArchive(getFile(archive), fxp::release(older));
    };
}

ProfileSpace space(FileSeam& files, const fs::path& data) {
    return ProfileSpace{files, textOf(data), nullptr,
                        [](FileSeam& f, const Profile& p) { checkProfileFiles(f, p); }};
}

fs::path liveFolder(const fs::path& data) { return data / "Profile" / "RF-1-1"; }

// A GOG profile without FXP made of the world's installation files.
void prepare(const fs::path& data) {
    // Each round must start from the same old profile. Leftovers of the round before would also
    // stop fs::copy_file, which by default refuses a target that exists.
    clearFolder(data);
    const fs::path live = liveFolder(data), game = live / "Spiel", gog = world() / "installations" / "gog";
    for (const char* rel : {"rasenko3.exe", "D3D_Dll.dll", "deb/MeineDialoge.rch", "texte/ereignis.saq",
                            "saves/Spielstand1.sav"}) {
        fs::create_directories((game / rel).parent_path());
        fs::copy_file(gog / rel, game / rel);
    }
    Profile p;
    p.name = u"FXP Absturz";
    p.source = textOf(gog);
    p.edition = 0;
    p.hdMode = false;
    p.balancingMask = 0;
    p.exeDigest = fileSha256(textOf(game / "rasenko3.exe"));
    p.folder = textOf(live);
    const Text text = formatProfile(p);
    // The record goes to disk as the raw bytes of its 16-bit units, hence the length times two.
    // The explicit length also keeps the zero bytes that a plain C string would end at.
    putFile(live / "profil.txt", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

int runChild(const fs::path& data, std::uint64_t killAt) {
    FaultSeam seam(realFileSeam());
    seam.beforeCall = [killAt](std::uint64_t n) {
        // TerminateProcess runs no destructors or catch blocks, so the job gets no chance to tidy
        // up, as in a real crash.
        if (n == killAt) TerminateProcess(GetCurrentProcess(), kKilledCode);
    };
    try {
        // Loaded without the counting seam, so the kill points number only the calls made through
        // it by the change itself.
        const Profile p = loadProfile(textOf(liveFolder(data)));
        fxp::changeFxp(space(seam, data), p, kFlags, u"1.50", worldScript());
    } catch (const Failure& f) {
        std::fprintf(stderr, "child failed: %s\n", toUtf8(f.text).c_str());
        return 1;
    }
    return 0;
}

DWORD runChildProcess(const fs::path& data, std::uint64_t killAt) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Both paths are quoted because they may hold spaces. The string must stay writable, as
    // CreateProcessW may modify the command line it is given.
    std::wstring cmd = L"\"" + std::wstring(self) + L"\" --child \"" + data.wstring() + L"\" " + std::to_wstring(killAt);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(self, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 1000;
    DWORD code = 1000;
    // A child that hangs for a minute is ended with 1000, which the callers report as a failure.
    // Termination is asynchronous, so the second wait comes before the exit code is read;
    // otherwise it could still read as "still active".
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1000);
    WaitForSingleObject(pi.hProcess, 5000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

void removeStaging(const fs::path& data) {
    for (const auto& e : fs::directory_iterator(data / "Profile"))
        if (e.path().filename().wstring().starts_with(L".wechsel-")) clearFolder(e.path());
}

// The old profile, or the new one with FXP 1.50 and options 1 + 8 as its record says.
struct States {
    Tree oldTree, newTree;
};

// The old tree must be read before the child runs, since the child changes the same folder. The
// new tree comes from a run with no kill, so later comparisons rely on the change giving the same
// files each time.
States referenceStates(const fs::path& data) {
    States s;
    prepare(data);
    s.oldTree = treeOf(liveFolder(data));
    EXPECT_EQ(runChildProcess(data, 0), 0u);
    s.newTree = treeOf(liveFolder(data));
    const Profile p = loadProfile(textOf(liveFolder(data)));
    EXPECT_EQ(p.fxpFlags, kFlags);
    EXPECT_NO_THROW(checkProfileFiles(p));
    return s;
}

}  // namespace

TEST(FxpCrash, KilledBeforeEachSeamCallEndsOldOrNew) {
    const fs::path data = scratchFolder("fxp-kill") / "Daten";
    const States s = referenceStates(data);
    // With equal trees the old-or-new check could not tell a finished change from one that did
    // nothing.
    ASSERT_NE(s.oldTree, s.newTree);
    unsigned killed = 0, endedNew = 0;
    // The bound only stops a runaway loop. If the job makes 40 seam calls, k = 1 to 40 end with
    // code 99, k = 41 exits with 0 and breaks, and killed is 40.
    for (std::uint64_t k = 1; k < 2000; ++k) {
        prepare(data);
        const DWORD code = runChildProcess(data, k);
        if (code != static_cast<DWORD>(kKilledCode)) {
            EXPECT_EQ(code, 0u) << "call " << k;
            break;
        }
        ++killed;
        SCOPED_TRACE("killed before seam call " + std::to_string(k));
        recoverInterruptedChanges(space(realFileSeam(), data));
        removeStaging(data);
        const Tree now = treeOf(liveFolder(data));
        EXPECT_TRUE(now == s.oldTree || now == s.newTree);
        endedNew += now == s.newTree;
        if (HasFailure()) break;
    }
    std::cout << "[ points ] FXP change killed before each of " << killed << " seam calls, " << endedNew
              << " ended in the new state\n";
    // Keeps the test from passing on a handful of kill points, for instance when the child gives
    // up early.
    EXPECT_GT(killed, 30u);
    clearFolder(data.parent_path());
}

TEST(FxpCrash, EachFailedSeamCallEndsOldOrNew) {
    const fs::path data = scratchFolder("fxp-fault") / "Daten";
    const States s = referenceStates(data);
    unsigned failed = 0;
    for (std::uint64_t k = 1; k < 2000; ++k) {
        prepare(data);
        // A new seam each round, so that failAt counts from the start of this round's job.
        FaultSeam fault(realFileSeam());
        fault.failAt = k;
        bool through = false;
        try {
            fxp::changeFxp(space(fault, data), loadProfile(textOf(liveFolder(data))), kFlags, u"1.50", worldScript());
            // If the job swallows an injected failure and returns normally, the round still counts
            // as failed and its end state is checked.
            through = !fault.injected();
        } catch (const Failure&) {
        }
        if (through) break;
        ++failed;
        SCOPED_TRACE("seam call " + std::to_string(k) + " failed");
        recoverInterruptedChanges(space(realFileSeam(), data));
        removeStaging(data);
        const Tree now = treeOf(liveFolder(data));
        EXPECT_TRUE(now == s.oldTree || now == s.newTree);
        if (HasFailure()) break;
    }
    std::cout << "[ points ] FXP change with each of " << failed << " seam calls failing\n";
    EXPECT_GT(failed, 30u);
    clearFolder(data.parent_path());
}

int main(int argc, char** argv) {
    // Must come before the test runner: the child is this same program, and without the branch it
    // would run the tests and start children of its own.
    if (argc == 4 && std::string(argv[1]) == "--child") return runChild(fs::path(argv[2]), std::stoull(argv[3]));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
