/*
 * Brings the program up, runs it and takes it down again. start fills app() in order: paths, mode,
 * mutex, resources and window, then profiles and the first view; later steps read what earlier
 * ones stored, as the mutex name depends on the mode. An apply request branches off before the
 * mutex and window. runLauncher wraps this with COM, turns exceptions into a message and exit code
 * 1, and cleans up on both paths.
 */
#include "launcher/app/startup.h"

#include "launcher/app/app_state.h"
#include "launcher/base/file_identity.h"
#include "launcher/base/files.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/message_box.h"
#include "launcher/base/numbers.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/startup_steps.h"
#include "launcher/app/update_status.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile_files.h"

#include <objbase.h>
#include <shlobj.h>

namespace launcher {
namespace {

constexpr char16_t kInstalledName[] = u"Rasenko3-HD-Fan-Edition.exe";

// Balances CoInitializeEx only if it succeeded. Declared first in runLauncher, it is destroyed
// last, after windows and workers are gone.
struct ComScope {
    bool active = false;
    ~ComScope() {
        if (active) CoUninitialize();
    }
};

Text localAppDataFolder() {
    wchar_t path[MAX_PATH] = {};
    require(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path)),
            u"Windows-Ordner nicht gefunden.");
    Text folder = fromWide(path);
    // Removes one trailing backslash, so "C:\Data\" becomes "C:\Data".
    if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
    return folder;
}

Banner loadBanner(HINSTANCE instance) {
    HRSRC res = FindResourceW(instance, MAKEINTRESOURCEW(10), MAKEINTRESOURCEW(10));  // RT_RCDATA
    HGLOBAL data = res ? LoadResource(instance, res) : nullptr;
    const void* bytes = data ? LockResource(data) : nullptr;
    require(bytes != nullptr, u"Programmressource fehlt.");
    return decodeBanner(static_cast<const std::uint8_t*>(bytes), SizeofResource(instance, res));
}

// Signals the process waiting for this launcher: argument "1234" opens the event
// "Local\R3FanReady-1234". The event is opened, not created, so it must already exist.
void answerReady(TextView argument) {
    std::uint32_t pid = parseNumber(argument, 4294967295u);
    Text name = u"Local\\R3FanReady-" + decimal(pid);
    HANDLE ev = OpenEventW(EVENT_MODIFY_STATE, FALSE, wide(name).c_str());
    require(ev != nullptr, u"Update-Datei oder Prozess nicht verfügbar.");
    BOOL set = SetEvent(ev);
    // Closed before the result is tested, so the exception below leaks no handle.
    CloseHandle(ev);
    require(set != 0, u"Ungültige Versionsangaben");
}

// The update check's result is of no use once the program ends, and its servers may never
// finish answering: it is cancelled, so that the join below takes moments and a closed
// launcher never lives on holding its instance mutex. A job is joined as it is.
void stopWorkers() {
    cancelUpdateCheck();
    joinWorkers();
}

// Handles are reset to null, so a second call does nothing. The font goes only after the window
// whose controls may use it.
void releaseResources() {
    AppState& a = app();
    if (a.uiFont) DeleteObject(a.uiFont), a.uiFont = nullptr;
    if (a.instanceMutex) CloseHandle(a.instanceMutex), a.instanceMutex = nullptr;
}

int start(HINSTANCE instance) {
    AppState& a = app();
    a.instance = instance;

    wchar_t module[260] = {};
    DWORD length = GetModuleFileNameW(nullptr, module, 260);
    // The call above returns 0 on failure and 260 for a path cut off at the buffer's end, so the
    // length is checked before use.
    requireModulePathLength(length);
    a.modulePath = fromWide(std::wstring_view(module, length));

    a.dataFolder = joinPath(localAppDataFolder(), u"Rasenko3-HD-Fan");
    checkSafePath(a.dataFolder);

    const Text tail = commandLineTail(fromWide(GetCommandLineW()));
    const StartRequest request = readStartRequest(tail);
    if (request.kind == StartRequest::Kind::Apply) return runApplyMode(parseNumber(request.argument, 4294967295u));

    const Text installedPath = joinPath(a.dataFolder, kInstalledName);
    a.installed = attributesIfPresent(installedPath, u"Die Fan Edition konnte nicht geöffnet werden.").has_value();
    // Compares the files themselves, so a copy started from elsewhere runs as setup even when a
    // launcher is installed.
    a.launcherMode = a.installed && sameFile(a.modulePath, installedPath);

    a.instanceMutex = CreateMutexW(nullptr, FALSE,
                                   a.launcherMode ? L"Local\\Rasenko3HD-Fan-Launcher" : L"Local\\Rasenko3HD-Fan-Setup");
    // CreateMutexW also succeeds for an existing mutex; only the last error tells, so no other
    // call may come between. The two names let launcher and setup run side by side.
    require(a.instanceMutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS, u"Dieses Programm ist bereits geöffnet.");

    a.banner = loadBanner(instance);
    a.uiFont = CreateFontW(-18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
    registerMainWindowClass(instance);
    HWND window = createMainWindow();

    if (a.launcherMode) {
        // Interrupted changes are settled before the list is read, so it is loaded from the
        // recovered files.
        recoverInterruptedChanges(a.dataFolder);
        loadProfileList(u"");
        const Text activePath = joinPath(a.dataFolder, u"Aktiv.txt");
        if (!a.profiles.profiles.empty() && attributesIfPresent(activePath, u"Profildatei unlesbar.")) {
            Text active = readProfileText(activePath);
            const Profile* p = selectedProfile();
            // The check is noted only if "Aktiv.txt" names the folder of the profile now selected.
            if (p && active == profileFolderName(*p)) a.pendingHdCheck = p->folder;
        }
        if (!a.updateThread.joinable()) startUpdateCheck();
    }
    buildView(a.launcherMode ? kViewProfiles : kViewSetup);
    SetTimer(window, kTimerId, kTimerMs, nullptr);
    ShowWindow(window, SW_SHOW);
    if (a.launcherMode && request.kind == StartRequest::Kind::Ready) {
        // Paints at once, so the waiting process is told "ready" only after the window has been
        // drawn. In setup mode the request is ignored.
        UpdateWindow(window);
        answerReady(request.argument);
    }
    int code = runMessageLoop();
    (void)code;
    return 0;
}

}  // namespace

int runLauncher(HINSTANCE instance) {
    ComScope com;
    com.active = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    int code = 1;
    try {
        code = start(instance);
    } catch (const Failure& f) {
        // start may have thrown after the update check began, so workers are joined before the
        // message waits for the user.
        stopWorkers();
        showMessage(f.text);
        code = 1;
    } catch (...) {
        stopWorkers();
        showMessage(u"Die Fan Edition konnte nicht geöffnet werden.");
        code = 1;
    }
    // The window is gone here after a normal end; a job still running at that point (the
    // window was destroyed from outside) must finish before its files are left behind.
    stopWorkers();
    // Needed when start threw after creating the window; after a normal end it no longer exists
    // and IsWindow skips it.
    if (app().window && IsWindow(app().window)) DestroyWindow(app().window);
    releaseResources();
    return code;
}

}  // namespace launcher
