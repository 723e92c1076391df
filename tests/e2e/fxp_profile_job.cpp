// FXP through the real launcher window under Wine and Xvfb, driven by window messages,
// against the local test server serving the world's FXP release archives: a new profile
// built with FXP 1.50 and only the base fixes (a cached archive with a wrong digest is
// fetched again), its options switched to 1 + 8 (only the lines of groups S and E change
// in the program and the ".rch", the ".saq" stays byte for byte), FXP removed again (all
// three files at their no-FXP digests, the program the original's). Refused, each leaving
// the profile as it was (a digest listing of its folder before and after): flags 4 without
// the base fixes, flags 4 for 1.47.1, a download of the right size with the wrong digest
// or cut short (no file left behind), and a program changed by another tool. Then 1.47.1
// installed and "Update auf 1.50" answered "Ja". Runs in a data folder of its own.
#include "builddata/build_data.h"
#include "launcher/base/files.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/launcher/profiles/transactions_fixture.h"
#include "tests/launcher/updates/net_world.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace launcher;
using namespace r3test;
using r3e2e::command;
using r3e2e::controlText;
using r3e2e::setText;
using r3e2e::utf8Of;
using r3e2e::waitFor;

namespace {

const std::string kArchivePath = "/fxp-rasenko3/R3-Rework/releases/download/v1.50/Rasenko3-Patch-1.50.zip";
const std::string kOlderPath = "/fxp-rasenko3/R3-Rework/releases/download/v1.47.1/Rasenko3-Patch-1.47.1.zip";
const std::string kMismatch = toUtf8(fxp::kFxpMismatch);
const std::string kProgramChanged =
    "Prüfsumme stimmt nicht: rasenko3.exe\nBitte ein neues Profil aus einer sauberen Installation anlegen.";

fs::path world() { return binaryDir() / "world"; }

std::string table(const char* key) { return std::string(*build_data::value("file_check", key)); }
std::string digestOf(const fs::path& p) { return toUtf8(fileSha256(textOf(p))); }

// Relative path -> SHA-256 of every file below `root`.
std::map<std::string, std::string> listing(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = digestOf(e.path());
    return out;
}

std::size_t requestsOf(const std::string& path) {
    std::size_t n = 0;
    for (const std::string& line : net::log()) n += line.rfind(path + "\t", 0) == 0 ? 1 : 0;
    return n;
}

std::vector<std::size_t> differences(const std::string& a, const std::string& b) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out.push_back(i);
    return out;
}

// Whether every offset lies only in lines of `groups` of the section.
bool onlyInGroups(const std::vector<std::size_t>& offsets, std::string_view section, std::string_view groups) {
    const std::vector<fxp::BytePatch> patches = fxp::bytePatches(section);
    for (std::size_t at : offsets) {
        bool inGroup = false;
        for (const fxp::BytePatch& p : patches)
            if (at >= p.offset && at < p.offset + p.oldBytes.size())
                inGroup = inGroup || groups.find(p.group) != std::string_view::npos;
        if (!inGroup) return false;
    }
    return true;
}

class FxpProfileJob : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::path(scene.data());
        fs::create_directories(data);
        ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), scene.installed().c_str(), FALSE));
        net::serve(kArchivePath, getFile(world() / "fxp" / "Rasenko3-Patch-1.50.zip"));
        net::serve(kOlderPath, getFile(world() / "fxp" / "Rasenko3-Patch-1.47.1.zip"));
        net::rules("");
        net::clearLog();
    }

    // Posts `id` and waits until `done` holds or a message box comes; the box's text
    // (answered `answer`), or empty when `done` came first.
    std::wstring run(const r3e2e::Launch& l, HWND w, int id, const std::function<bool()>& done, int answer = IDOK) {
        return r3e2e::commandUntil(l, w, id, done, answer);
    }

    // The record on disk and the module view shown again.
    std::function<bool()> settled(HWND w, std::uint32_t flags) {
        return [this, w, flags] {
            try {
                return GetDlgItem(w, 75) != nullptr && loadProfile(textOf(folder)).fxpFlags == flags;
            } catch (const Failure&) {
                return false;
            }
        };
    }

    // Opens the FXP dialog of the module view and flips the option rows `flips` (ids 79-83,
    // 78 for the version switch), then presses the dialog's main button.
    std::wstring changeOptions(const r3e2e::Launch& l, HWND w, std::initializer_list<int> flips, std::uint32_t flags,
                               int answer = IDOK) {
        command(w, 75);
        EXPECT_TRUE(waitFor([&] { return GetDlgItem(w, 79) != nullptr; })) << "the FXP dialog";
        for (int id : flips) command(w, id);
        return run(l, w, 11, settled(w, flags), answer);
    }

    // A refused change: its message, and the profile folder as it was.
    void refused(const r3e2e::Launch& l, HWND w, std::initializer_list<int> flips, const std::string& message,
                 const char* what) {
        const auto before = listing(folder);
        const std::uint32_t flags = loadProfile(textOf(folder)).fxpFlags;
        EXPECT_EQ(utf8Of(changeOptions(l, w, flips, 0xFFFF)), message) << what;
        EXPECT_TRUE(waitFor([&] { return GetDlgItem(w, 75) != nullptr; })) << what << ": back in the module view";
        EXPECT_EQ(listing(folder), before) << what;
        EXPECT_EQ(loadProfile(textOf(folder)).fxpFlags, flags) << what;
        for (const auto& e : fs::directory_iterator(data / "Profile"))
            EXPECT_EQ(e.path().filename().wstring().find(L".wechsel-"), std::wstring::npos) << what;
    }

    r3e2e::DataFolderScene scene;
    fs::path data, folder;
};

}  // namespace

TEST_F(FxpProfileJob, InstallSwitchRefuseAndRemoveThroughTheWindow) {
    const std::string script = fxp::scriptFromArchive(getFile(world() / "fxp" / "Rasenko3-Patch-1.50.zip"),
                                                      fxp::release(false));
    // A cached archive with a wrong digest is fetched again.
    const fs::path cache = data / "FXP-1.50.zip";
    fs::copy_file(world() / "fxp" / "twins" / "Rasenko3-Patch-1.50.wrong-digest.zip", cache);

    r3e2e::Launch l(scene.installed(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);

    // "NEUES PROFIL" with FXP 1.50, only the base fixes (the dialog offers 1 + 2).
    command(w, 11);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 18) != nullptr; })) << "the new-profile form";
    setText(w, 18, L"FXP Karriere");
    setText(w, 19, (world() / "installations" / "gog").wstring());
    command(w, 75);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 79) != nullptr; })) << "the FXP dialog";
    command(w, 80);
    command(w, 11);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 18) != nullptr; })) << "back in the form";
    EXPECT_EQ(utf8Of(run(l, w, 11, [&] { return GetDlgItem(w, 18) == nullptr && controlText(w, 50) == L"FXP Karriere"; })),
              "");
    ASSERT_TRUE(fs::exists(data / "Profile"));
    for (const auto& e : fs::directory_iterator(data / "Profile")) folder = e.path();
    ASSERT_FALSE(folder.empty());
    const fs::path game = folder / "Spiel";
    Profile p = loadProfile(textOf(folder));
    EXPECT_EQ(p.fxpFlags, 1u);
    EXPECT_EQ(p.fxpVersion, u"1.50");
    EXPECT_NO_THROW(checkProfileFiles(realFileSeam(), p));
    EXPECT_EQ(digestOf(game / "deb" / "MeineDialoge.rch"), table("rch_fxp"));
    EXPECT_EQ(digestOf(game / "texte" / "ereignis.saq"), table("saq_fxp"));
    EXPECT_EQ(requestsOf(kArchivePath), 1u) << "the cached twin was replaced by a download";
    EXPECT_EQ(getFile(cache), getFile(world() / "fxp" / "Rasenko3-Patch-1.50.zip"));
    const std::string exe1 = getFile(game / "rasenko3.exe"), rch1 = getFile(game / "deb" / "MeineDialoge.rch");
    const std::string saq1 = getFile(game / "texte" / "ereignis.saq");

    // Options 1 -> 9 from the module view: S and E lines only, the events untouched.
    command(w, 63);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 75) != nullptr; })) << "the module view";
    EXPECT_EQ(utf8Of(changeOptions(l, w, {82}, 9)), "");
    EXPECT_EQ(requestsOf(kArchivePath), 1u) << "the cached archive is used";
    const std::string exe9 = getFile(game / "rasenko3.exe"), rch9 = getFile(game / "deb" / "MeineDialoge.rch");
    EXPECT_FALSE(differences(exe1, exe9).empty());
    EXPECT_TRUE(onlyInGroups(differences(exe1, exe9), fxp::section(script, "$Exe = @{"), "SE"));
    EXPECT_TRUE(onlyInGroups(differences(rch1, rch9), fxp::section(script, "$Rch = @{"), "S"));
    EXPECT_EQ(digestOf(game / "deb" / "MeineDialoge.rch"), table("rch_fxp_s"));
    EXPECT_EQ(getFile(game / "texte" / "ereignis.saq"), saq1);
    EXPECT_NO_THROW(checkProfileFiles(realFileSeam(), loadProfile(textOf(folder))));

    // 9 -> 4: the base fixes off.
    refused(l, w, {79, 82, 81}, kMismatch, "flags 4 without bit 0");

    // No cache, and the server's archive is not the release: nothing is kept, and what an
    // earlier download that never ended left behind is gone too.
    fs::remove(cache);
    putFile(data / "FXP-1.50.zip.part-4711-12345", "an earlier download cut off");
    for (const char* twin : {"right-size", "truncated"}) {
        net::serve(kArchivePath, getFile(world() / "fxp" / "twins" / ("Rasenko3-Patch-1.50." + std::string(twin) + ".zip")));
        refused(l, w, {82}, kMismatch, twin);
        for (const auto& e : fs::directory_iterator(data))
            EXPECT_EQ(e.path().filename().wstring().find(L"FXP-1.50.zip"), std::wstring::npos)
                << twin << ": " << e.path().filename().string();
    }
    net::serve(kArchivePath, getFile(world() / "fxp" / "Rasenko3-Patch-1.50.zip"));

    // Another tool changed the program: the first digest check stops the job.
    const std::string program = getFile(game / "rasenko3.exe");
    std::string changed = program;
    changed[0x200000] ^= 0x55;
    putFile(game / "rasenko3.exe", changed);
    refused(l, w, {82}, kProgramChanged, "program changed by another tool");
    putFile(game / "rasenko3.exe", program);

    // Removed: all three files as without FXP, the program the original's.
    EXPECT_EQ(utf8Of(changeOptions(l, w, {79, 82}, 0)), "");
    p = loadProfile(textOf(folder));
    EXPECT_EQ(p.fxpVersion, u"");
    EXPECT_EQ(getFile(game / "rasenko3.exe"), getFile(world() / "installations" / "gog" / "rasenko3.exe"));
    EXPECT_EQ(digestOf(game / "deb" / "MeineDialoge.rch"), table("rch_plain"));
    EXPECT_EQ(digestOf(game / "texte" / "ereignis.saq"), table("saq_plain"));
    EXPECT_NO_THROW(checkProfileFiles(realFileSeam(), p));

    // 1.47.1 knows two options: 4 is refused (78 switches the dialog to 1.47.1, which
    // keeps options 1 + 2; then 1 and 2 off, 4 on).
    refused(l, w, {78, 79, 80, 81}, kMismatch, "flags 4 for 1.47.1");

    // 1.47.1 with both options, then "Update auf 1.50" keeps them.
    EXPECT_EQ(utf8Of(changeOptions(l, w, {78}, 3)), "");
    EXPECT_EQ(loadProfile(textOf(folder)).fxpVersion, u"1.47.1");
    EXPECT_EQ(requestsOf(kOlderPath), 1u);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 77) != nullptr; })) << "Update auf 1.50";
    EXPECT_EQ(utf8Of(run(l, w, 77,
                         [&] {
                             try {
                                 return GetDlgItem(w, 75) != nullptr &&
                                        loadProfile(textOf(folder)).fxpVersion == u"1.50";
                             } catch (const Failure&) {
                                 return false;
                             }
                         },
                         IDYES)),
              "FXP 1.50 von GitHub laden und im aktuellen Profil installieren? Die bisherige Auswahl bleibt erhalten.");
    EXPECT_TRUE(waitFor([&] {
        try {
            return loadProfile(textOf(folder)).fxpVersion == u"1.50";
        } catch (const Failure&) {
            return false;
        }
    }, 120000));
    // The job's end shows the module view again, now without "Update auf 1.50".
    EXPECT_TRUE(waitFor([&] { return GetDlgItem(w, 75) != nullptr && GetDlgItem(w, 77) == nullptr; }));
    p = loadProfile(textOf(folder));
    EXPECT_EQ(p.fxpFlags, 3u);
    EXPECT_NO_THROW(checkProfileFiles(realFileSeam(), p));

    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(w); }, 5000)) << "a message left open: " << utf8Of(l.box(1000));
    EXPECT_EQ(l.exitCode(90000), 0u);
}
