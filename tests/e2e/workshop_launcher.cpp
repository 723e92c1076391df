// The mod workshop through the real launcher window under Wine and Xvfb, driven by window
// messages: a plain profile made from the world's GOG installation, the world's mod
// folders that must be refused (each with its message, the form staying open), the
// world's mod with every accepted kind previewed (new, replaced and identical files) and
// built into a workshop copy while the selected profile stays byte for byte as it was; a
// mod file changed between the preview and the build refuses the build and leaves no
// profile; the copy of that workshop copy keeps its report as "Werkstatt-Basis.txt"; a
// copy without a mod folder reports "Kein Paket eingespielt.". The prefix's data folder
// is set aside for the run.
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/e2e/launcher_driver.h"
#include "tests/e2e/self_update_driver.h"
#include "tests/launcher/profiles/transactions_fixture.h"

#include <set>

using namespace launcher;
using namespace r3test;
using r3e2e::command;
using r3e2e::controlText;
using r3e2e::setText;
using r3e2e::waitFor;

namespace {

const std::wstring kRefusedTail =
    L"\n\nNur unterst\u00FCtzte Bilder und Spieldaten mit ihren Spielordnern ausw\u00E4hlen. Keine Programme oder "
    L"Spielst\u00E4nde.";

std::set<std::wstring> profileFolders(const fs::path& data) {
    std::set<std::wstring> out;
    if (fs::exists(data / "Profile"))
        for (const auto& e : fs::directory_iterator(data / "Profile")) out.insert(e.path().filename().wstring());
    return out;
}

// The whole text of a control (the preview field holds more than a label).
std::wstring fullText(HWND w, int id) {
    HWND c = GetDlgItem(w, id);
    if (!c) return L"<none>";
    DWORD_PTR length = 0;
    SendMessageTimeoutW(c, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length);
    std::wstring t(length + 1, L'\0');
    SendMessageTimeoutW(c, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(t.data()), SMTO_ABORTIFHUNG, 2000, nullptr);
    t.resize(wcslen(t.c_str()));
    return t;
}

std::string utf16Bytes(const std::wstring& w) {
    std::u16string u(w.begin(), w.end());
    return std::string(reinterpret_cast<const char*>(u.data()), u.size() * 2);
}

class WorkshopLauncher : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::path(scene.data());
        fs::create_directories(data);
        ASSERT_TRUE(CopyFileW((binaryDir() / "Rasenko3-HD-Fan-Edition.exe").c_str(), scene.installed().c_str(), FALSE));
        mods = binaryDir() / "world" / "mods";
        ASSERT_TRUE(fs::is_directory(mods / "vereinsmod"));
        scratch = scratchFolder("workshop-launcher");
    }
    void TearDown() override { clearFolder(scratch); }

    // Presses `id` and waits until `done` holds or a message box comes; the box's text
    // (answered and gone), or empty when `done` was reached.
    std::wstring press(const r3e2e::Launch& l, HWND w, int id, const std::function<bool()>& done) {
        return r3e2e::commandUntil(l, w, id, done);
    }
    static bool inPreview(HWND w) { return GetDlgItem(w, 62) != nullptr; }
    static bool inList(HWND w) { return GetDlgItem(w, 50) != nullptr && GetDlgItem(w, 18) == nullptr; }

    // The one profile folder that is new since `before`.
    fs::path madeSince(const std::set<std::wstring>& before) {
        std::vector<std::wstring> made;
        for (const std::wstring& leaf : profileFolders(data))
            if (!before.count(leaf)) made.push_back(leaf);
        EXPECT_EQ(made.size(), 1u);
        return made.empty() ? fs::path() : data / "Profile" / made[0];
    }

    r3e2e::DataFolderScene scene;
    fs::path data, mods, scratch;
};

}  // namespace

TEST_F(WorkshopLauncher, ImportsAModIntoACopyAndRefusesWhatChanged) {
    r3e2e::Launch l(scene.installed(), L"");
    HWND w = l.window();
    ASSERT_NE(w, nullptr);

    // The profile the workshop copies: plain, from the world's GOG installation.
    command(w, 11);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 18) != nullptr; })) << "the new-profile form";
    setText(w, 18, L"Quelle");
    setText(w, 19, (binaryDir() / "world" / "installations" / "gog").wstring());
    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inList(w) && controlText(w, 50) == L"Quelle"; })), "");
    const std::set<std::wstring> one = profileFolders(data);
    ASSERT_EQ(one.size(), 1u);
    const fs::path source = data / "Profile" / *one.begin();
    const Tree sourceBefore = treeOf(source);

    // The workshop form of the selected profile; every refusal keeps it open.
    command(w, 60);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 19) != nullptr && controlText(w, 11) == L"Vorschau"; }));
    const struct {
        const char* folder;
        std::wstring message;
    } refusals[] = {
        {"lose-datei", L"Diese Datei kann nicht importiert werden:\nVerein.bmp" + kRefusedTail},
        {"programm", L"Diese Datei kann nicht importiert werden:\nData.r3\\werkzeug.exe" + kRefusedTail},
        {"bibliothek", L"Diese Datei kann nicht importiert werden:\nRes\\hook.dll" + kRefusedTail},
        {"spielstand", L"Diese Datei kann nicht importiert werden:\nsaves\\Spielstand9.sav" + kRefusedTail},
        {"gross-klein", L"Doppeltes Ziel: Res\\a.bmp"},
        {"nur-liesmich", L"Im Mod-Ordner wurden keine Spieldateien gefunden."},
        {"hd-schrift", L"HDAssets ben\u00F6tigt ein Profil mit HD-Grafik."},
        {"fehlt", L"Bitte den entpackten Mod-Ordner ausw\u00E4hlen."},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.folder);
        setText(w, 19, (mods / r.folder).wstring());
        EXPECT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inPreview(w); })), r3e2e::utf8Of(r.message));
        EXPECT_TRUE(waitFor([&] { return GetDlgItem(w, 19) != nullptr && !inPreview(w); })) << "the form stays";
    }
    EXPECT_EQ(profileFolders(data), one);

    // The mod with every accepted kind, from a copy of its own that the test may change.
    const fs::path mod = scratch / "vereinsmod";
    fs::copy(mods / "vereinsmod", mod, fs::copy_options::recursive);
    setText(w, 18, L"Vereinsmod");
    setText(w, 19, L"\"" + mod.wstring() + L"\"");  // pasted with quotes
    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inPreview(w); })), "");
    const std::wstring report = fullText(w, 62);
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = report.find(L"\r\n", at)) != std::wstring::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 22u) << r3e2e::utf8Of(report);
    for (const wchar_t* line : {L"Identisch   Data.r3\\Wappen\\Verein01.bmp\r\n", L"Ersetzt     Data.r3\\Wappen\\Verein02.bmp\r\n",
                                L"Neu         Data.r3\\Wappen\\Verein99.bmp\r\n", L"Neu         data.org\\stadion.tex\r\n",
                                L"Neu         Ansprachen\\kabine.TXT\r\n"})
        EXPECT_NE(report.find(line), std::wstring::npos) << r3e2e::utf8Of(line);
    EXPECT_EQ(report.find(L"README"), std::wstring::npos);

    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inList(w); })), "");
    const fs::path copy = madeSince(one);
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(treeOf(source), sourceBefore) << "the selected profile changed";
    const Profile made = loadProfile(textOf(copy));
    EXPECT_EQ(toUtf8(made.name), "Vereinsmod");
    EXPECT_TRUE(made.workshop);
    EXPECT_NO_THROW(checkProfileFiles(realFileSeam(), made));
    EXPECT_EQ(controlText(w, 21), L"Kopieren") << "the list offers the workshop profile's own buttons";
    const Tree modTree = treeOf(mod);
    for (const auto& [rel, bytes] : modTree) {
        if (rel == "README.md" || rel.ends_with("/")) continue;
        EXPECT_EQ(getFile(copy / "Spiel" / fs::path(rel)), bytes) << rel;
    }
    const std::string protocol = getFile(copy / "Werkstatt.txt");
    EXPECT_TRUE(protocol.starts_with(utf16Bytes(L"RASENKO 3 HD \u2013 Mod-Werkstatt\r\nProfil   Vereinsmod\r\nKopie von   "
                                                L"Quelle (" + source.filename().wstring() + L")\r\nSpielst\u00E4nde kopiert   Ja\r\n\r\n")));
    EXPECT_NE(protocol.find(utf16Bytes(L"Ersetzt     Data.r3\\Wappen\\Verein02.bmp\r\n    SHA-256   ")), std::string::npos);

    // A copy of the workshop profile; a mod file changed after the preview refuses the build.
    const std::set<std::wstring> two = profileFolders(data);
    const Tree copyBefore = treeOf(copy);
    command(w, 60);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 19) != nullptr; }));
    setText(w, 18, L"Kopie 2");
    setText(w, 19, mod.wstring());
    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inPreview(w); })), "");
    EXPECT_EQ(fullText(w, 62).find(L"Neu "), std::wstring::npos) << "every file is the copy's own now";
    putFile(mod / "Res" / "hintergrund.bmp", "changed after the preview");
    EXPECT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inList(w); })),
              "Mod-Datei fehlt, ist ge\xC3\xA4ndert oder nicht lesbar. Bitte erneut pr\xC3\xBC" "fen.\nRes\\hintergrund.bmp");
    EXPECT_EQ(profileFolders(data), two) << "the refused build left a profile or its staging folder";
    EXPECT_EQ(treeOf(copy), copyBefore);
    EXPECT_EQ(treeOf(source), sourceBefore);

    // Back to the form, a new preview (the changed file now replaces the copy's), the build.
    command(w, 10);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 19) != nullptr && !inPreview(w); }));
    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inPreview(w); })), "");
    EXPECT_NE(fullText(w, 62).find(L"Ersetzt     Res\\hintergrund.bmp\r\n"), std::wstring::npos);
    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inList(w); })), "");
    const fs::path second = madeSince(two);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(getFile(second / "Werkstatt-Basis.txt"), protocol);
    EXPECT_EQ(getFile(second / "Spiel" / "Res" / "hintergrund.bmp"), "changed after the preview");
    EXPECT_EQ(treeOf(copy), copyBefore);

    // Without a mod folder: a plain copy.
    const std::set<std::wstring> three = profileFolders(data);
    command(w, 60);
    ASSERT_TRUE(waitFor([&] { return GetDlgItem(w, 19) != nullptr; }));
    setText(w, 18, L"Einfach");
    setText(w, 19, L"");
    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inPreview(w); })), "");
    EXPECT_EQ(fullText(w, 62), L"");
    ASSERT_EQ(r3e2e::utf8Of(press(l, w, 11, [&] { return inList(w); })), "");
    const fs::path plain = madeSince(three);
    ASSERT_FALSE(plain.empty());
    EXPECT_TRUE(getFile(plain / "Werkstatt.txt").ends_with(utf16Bytes(L"\r\n\r\nKein Paket eingespielt.\r\n")));

    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(waitFor([&] { return !IsWindow(w); }, 5000));
    EXPECT_EQ(l.exitCode(30000), 0u);
}
