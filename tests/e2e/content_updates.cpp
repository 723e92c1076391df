// Content updates through the real launcher window under Wine and Xvfb: in "Mods
// verwalten", "Datei …" picks the world's signed Balancing package in the file dialog and
// the job "Mod aktualisieren" applies it; its tampered, expired and older twins are refused
// with their texts and leave the profile as it was, the 24-option package is applied; the
// options of the existing profile are changed through "Fertig" of the Balancing view; an
// HD profile takes the world's "hd" package by "Datei …" with an own picture kept, which
// the window reports. The profiles are built beforehand with the launcher's own code.
#include "launcher/base/require.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/hd_pack_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/content/mod_package_files.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"
#include "tests/e2e/launcher_driver.h"

#include <shlobj.h>

#include <filesystem>
#include <fstream>

using namespace r3e2e;
using launcher::Profile;

namespace {

std::wstring bin;

struct Titled {
    DWORD pid;
    const wchar_t* title;
    HWND found = nullptr;
};
BOOL CALLBACK findTitled(HWND w, LPARAM lp) {
    auto* f = reinterpret_cast<Titled*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    wchar_t text[128] = {};
    GetWindowTextW(w, text, 128);
    if (pid == f->pid && IsWindowVisible(w) && std::wstring(text) == f->title) {
        f->found = w;
        return FALSE;
    }
    return TRUE;
}

// The file dialog "Signiertes Mod-Paket" of the launcher: the path typed into its name
// field and confirmed.
bool pickFile(const Launch& l, const std::wstring& path) {
    Titled t{l.pi.dwProcessId, L"Signiertes Mod-Paket"};
    if (!waitFor([&] {
            t.found = nullptr;
            EnumWindows(findTitled, reinterpret_cast<LPARAM>(&t));
            return t.found != nullptr;
        }))
        return false;
    Sleep(500);
    HWND name = GetDlgItem(t.found, 0x47C);  // the name combo box of the Explorer-style dialog
    if (!name) name = GetDlgItem(t.found, 0x480);
    if (!name) return false;
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(t.found, WM_COMMAND, IDOK, 0);
    return waitFor([&] { return !IsWindow(t.found) || !IsWindowVisible(t.found); });
}

// The next message box's text, answered with `button` (IDYES, IDNO, IDOK) and gone.
std::wstring answer(const Launch& l, int button, int ms = 60000) {
    std::wstring text;
    HWND box = nullptr;
    waitFor(
        [&] {
            box = windowOf(l.pi.dwProcessId, L"#32770");
            if (!box) return false;
            wchar_t title[128] = {};
            GetWindowTextW(box, title, 128);
            if (std::wstring(title) == L"Signiertes Mod-Paket") return false;
            text.clear();
            EnumChildWindows(box, findStatic, reinterpret_cast<LPARAM>(&text));
            return !text.empty();
        },
        ms);
    if (!box) return L"";
    PostMessageW(box, WM_COMMAND, button, 0);
    waitFor([&] { return !IsWindow(box); });
    return text;
}

std::wstring widen(const std::u16string& t) { return std::wstring(t.begin(), t.end()); }

// The record on disk; while a job swaps the folder it may be missing for a moment, which
// reads as a record of nobody.
Profile load(const Profile& p) {
    try {
        return launcher::loadProfile(p.folder);
    } catch (const launcher::Failure&) {
        return Profile{};
    }
}

// A profile of the world's GOG installation in the launcher's data folder.
Profile build(const std::wstring& data, const std::u16string& name, bool hd, std::uint32_t mask) {
    launcher::ProfileSpace space = launcher::launcherSpace(std::u16string(data.begin(), data.end()), nullptr);
    Profile draft;
    draft.name = name;
    const std::wstring source = bin + L"\\world\\installations\\gog";
    draft.source = std::u16string(source.begin(), source.end());
    draft.hdMode = hd;
    draft.balancingMask = mask;
    launcher::ProfileContent content;
    if (mask != 0) content.balancing = launcher::modules::balancingBuildStep;
    if (hd) {
        const std::wstring program = bin + L"\\Rasenko3-HD-Fan-Edition.exe";
        launcher::HdSources s{launcher::realFileSeam(), space.dataFolder, u"", u"", nullptr, {}, {}};
        const std::u16string p16(program.begin(), program.end());
        s.resource = [p16](int id) { return launcher::programResource(p16, id); };
        content.hd = [s](Profile& p, launcher::TextView game) { launcher::installHdBase(s, game, p); };
    }
    return launcher::buildSelected(space, draft, u"", nullptr, true, nullptr, content);
}

// The profile and its backup taken away again, so that later tests see the list as it was.
void discard(const std::wstring& data, const Profile& p) {
    const std::u16string leaf = launcher::profileFolderName(p);
    const std::u16string d(data.begin(), data.end());
    launcher::removeTree(launcher::realFileSeam(), p.folder);
    launcher::removeTree(launcher::realFileSeam(), d + u"\\Profil-Sicherungen\\" + leaf);
}

// Discards a profile when the scene ends, however it ends: a profile left behind would be
// in the list every later test of this prefix sees.
struct Discard {
    const std::wstring& data;
    const Profile& p;
    ~Discard() { discard(data, p); }
};

void select(const std::wstring& data, const Profile& p) {
    writeUtf16(data + L"\\Aktiv.txt", widen(launcher::profileFolderName(p)));
}

const std::wstring kInstallEnd =
    L" im aktuellen Profil installieren? Spielst\u00E4nde und pers\u00F6nliche Einstellungen bleiben erhalten.";

void balancingByFile(const std::wstring& data, const std::wstring& installed) {
    const Profile made = build(data, u"Balancing Datei", false, 0x3FFFFF);
    const Discard gone{data, made};
    select(data, made);
    const std::wstring packages = bin + L"\\mod-packages\\";
    Launch l(installed, L"");
    HWND w = l.window();
    check(w != nullptr, "the launcher shows its window");
    if (!w) return;
    command(w, 63);
    check(waitFor([&] { return controlText(w, 67) == L"Datei \u2026"; }), "\"Mods verwalten\" shows the Balancing row");

    auto apply = [&](const wchar_t* file, int button) {
        command(w, 67);
        check(pickFile(l, packages + file), "the file dialog takes the package");
        return answer(l, button);
    };
    check(apply(L"balancing-0.6.r3mod", IDNO) ==
              L"Balancing aus \u201Ebalancing-0.6.r3mod\u201C" + kInstallEnd,
          "the question names the module and the file");
    check(load(made) == made, "\"Nein\" changes nothing");
    const struct {
        const wchar_t* file;
        const wchar_t* message;
    } refused[] = {
        {L"balancing-0.6-tampered.r3mod", L"Signatur ung\u00FCltig"},
        {L"balancing-0.6-expired.r3mod", L"Update abgelaufen"},
        {L"balancing-0.4-older.r3mod", L"Paket passt nicht zur installierten oder angeforderten Version."},
    };
    for (const auto& r : refused) {
        const Profile before = load(made);
        apply(r.file, IDYES);
        const std::wstring shown = answer(l, IDOK, 120000);
        check(shown == r.message, utf8Of(std::wstring(L"refused with its text: ") + r.file).c_str());
        if (shown != r.message) std::printf("  shown: %s\n", utf8Of(shown).c_str());
        check(load(made) == before, "the refused package leaves the profile as it was");
        check(waitFor([&] { return controlText(w, 67) == L"Datei \u2026"; }), "back in the module view");
    }
    check(apply(L"balancing-0.6.r3mod", IDYES).rfind(L"Balancing aus", 0) == 0, "\"Ja\" starts the job");
    Profile now;
    check(waitFor([&] { return (now = load(made)).balancingVersion == u"0.6"; }, 120000),
          "\"Mod aktualisieren\" applies Balancing 0.6");
    check(waitFor([&] { return controlText(w, 67) == L"Datei \u2026"; }), "and the module view returns");

    apply(L"balancing-0.7-24.r3mod", IDYES);
    check(waitFor([&] { return (now = load(made)).balancingVersion == u"0.7"; }, 120000) && now.balancingCount == 24,
          "the 24-option package is applied and the profile counts 24 options");

    // The options of the existing profile: one switched off in the Balancing view, "Fertig".
    check(waitFor([&] { return controlText(w, 67) == L"Datei \u2026"; }), "back in the module view");
    command(w, 70);
    Sleep(500);
    command(w, 100 + 11);  // "Einzelgespräche und Gesprächszähler", with what needs it
    Sleep(300);
    command(w, 11);
    const std::uint32_t expected = launcher::toggleBalancingOption(now.balancingMask, 11, now.balancingCount);
    check(waitFor([&] { return load(made).balancingMask == expected; }, 120000),
          "\"Fertig\" rebuilds the profile with the changed options");
    check(load(made).balancingVersion == u"0.7", "at the installed version");
    if (w) l.closeAndExitCode(w);
}

void hdByFile(const std::wstring& data, const std::wstring& installed) {
    // The HD base from a kept older launcher program's local pack: no download.
    const std::wstring kept = data + L"\\Rasenko3-HD-0.3.bak";
    const bool hadKept = GetFileAttributesW(kept.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!hadKept) CopyFileW((bin + L"\\world\\hdpack\\Rasenko3-HD-0.3.bak").c_str(), kept.c_str(), TRUE);
    const Profile made = build(data, u"HD Datei", true, 0);
    const Discard gone{data, made};
    if (!hadKept) DeleteFileW(kept.c_str());
    select(data, made);
    // An own picture where the update changes the world's.
    const std::wstring ball = widen(made.folder) + L"\\Spiel\\HDAssets\\sprites\\ball.tga";
    DeleteFileW(ball.c_str());
    { std::ofstream(std::filesystem::path(ball), std::ios::binary) << "mein eigenes Bild"; }
    Launch l(installed, L"");
    HWND w = l.window();
    check(w != nullptr, "the launcher shows its window");
    if (!w) return;
    command(w, 63);
    check(waitFor([&] { return controlText(w, 66) == L"Datei \u2026"; }), "\"Mods verwalten\" shows the HD row");
    command(w, 66);
    check(pickFile(l, bin + L"\\mod-packages\\hd-1.0.28.r3mod"), "the file dialog takes the HD package");
    check(answer(l, IDYES) == L"HD aus \u201Ehd-1.0.28.r3mod\u201C" + kInstallEnd, "the HD question");
    check(answer(l, IDOK, 120000) ==
              L"Eigene Bilder wurden beibehalten. Die Liste steht in Mod-Update.txt im Profilordner.",
          "the window reports the kept picture");
    const Profile now = load(made);
    check(now.hdVersion == u"1.0.28", "the profile is at HD 1.0.28");
    check(readBytes(ball) == "mein eigenes Bild", "the own picture is still there");
    if (w) l.closeAndExitCode(w);
}

}  // namespace

int main() {
    bin = envPath("R3_BIN_DIR");
    if (bin.empty()) return 2;
    const std::wstring built = bin + L"\\Rasenko3-HD-Fan-Edition.exe";
    wchar_t local[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) return 2;
    const std::wstring data = std::wstring(local) + L"\\Rasenko3-HD-Fan";
    const std::wstring installed = data + L"\\Rasenko3-HD-Fan-Edition.exe";
    const std::wstring aside = installed + L".e2e-content";
    const std::wstring active = data + L"\\Aktiv.txt", activeAside = active + L".e2e-content";
    CreateDirectoryW(data.c_str(), nullptr);
    const bool hadInstalled = MoveFileExW(installed.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    const bool hadActive = MoveFileExW(active.c_str(), activeAside.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
    check(CopyFileW(built.c_str(), installed.c_str(), FALSE) != 0, "install the launcher into the data folder");

    try {
        balancingByFile(data, installed);
        hdByFile(data, installed);
    } catch (const launcher::Failure& f) {
        check(false, utf8Of(widen(f.text)).c_str());
    }

    DeleteFileW(installed.c_str());
    DeleteFileW(active.c_str());
    if (hadInstalled) MoveFileExW(aside.c_str(), installed.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (hadActive) MoveFileExW(activeAside.c_str(), active.c_str(), MOVEFILE_REPLACE_EXISTING);
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
