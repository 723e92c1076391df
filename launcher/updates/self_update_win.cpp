/*
 * Carries an update from download to running program in two processes. The launcher stages the
 * archive in a new folder, checks it again, copies itself there as the helper and starts that copy
 * with its own process id. The helper waits for the launcher to end, repeats the checks on the
 * files in the folder, swaps the installed program and waits for a ready event from the new one.
 * File digests tie the steps together: the helper's own digest stands for the old program, both
 * before the swap and when it is restored.
 */
#include "launcher/updates/self_update.h"

#include "launcher/base/files.h"
#include "launcher/base/owned_handle.h"
#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/install/path_safety.h"
#include "launcher/updates/endpoints.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/self_update_rules.h"
#include "launcher/updates/signature.h"

#include <string>
#include <vector>

namespace launcher {

namespace {

constexpr char16_t kMalformed[] = u"Ungültige Versionsangaben";
constexpr char16_t kRestored[] = u"Update fehlgeschlagen. Die bisherige Version wurde wieder gestartet.";
constexpr char16_t kInstalledName[] = u"Rasenko3-HD-Fan-Edition.exe";

// Opened for reading while nobody may write: what was checked is what is used later.
OwnedHandle openDenyingWriters(TextView path) {
    // Sharing read access alone also makes the open fail while another handle has write access.
    return OwnedHandle(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string readWhole(HANDLE file, std::uint64_t limit, bool& ok) {
    ok = false;
    LARGE_INTEGER size{};
    // The size is checked before the buffer is allocated. An empty file is a success with an empty
    // string, which is why ok is reported separately.
    if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || static_cast<std::uint64_t>(size.QuadPart) > limit) return {};
    std::string out(static_cast<std::size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!out.empty() && (!ReadFile(file, out.data(), static_cast<DWORD>(out.size()), &got, nullptr) || got != out.size()))
        return {};
    ok = true;
    return out;
}

// Best effort: a folder of a failed download goes away with what is in it.
void removeUpdateFolder(TextView folder) {
    WIN32_FIND_DATAW d;
    OwnedFindHandle find(FindFirstFileW(wide(joinPath(folder, u"*")).c_str(), &d));
    if (find.ok()) {
        do {
            std::wstring name = d.cFileName;
            // Subfolders are skipped, and RemoveDirectoryW removes only an empty folder, so a
            // folder that contains one stays.
            if (name == L"." || name == L".." || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            DeleteFileW(wide(joinPath(folder, fromWide(name))).c_str());
        } while (FindNextFileW(find.get(), &d));
    }
    RemoveDirectoryW(wide(folder).c_str());
}

bool createFolder(TextView path) { return CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }

}  // namespace

HANDLE startProgram(TextView path, TextView arguments) {
    // Quotes keep a path with blanks together as the first argument. CreateProcessW may write into
    // its command line, hence the mutable string.
    std::wstring command = L"\"" + wide(path) + L"\"";
    if (!arguments.empty()) command += L" " + wide(arguments);
    const std::wstring folder = wide(parentOf(path));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    require(CreateProcessW(wide(path).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0,
            u"Start fehlgeschlagen: " + Text(path));
    CloseHandle(pi.hThread);
    // The caller owns this handle and must close it.
    return pi.hProcess;
}

void retryReplace(TextView source, TextView target) {
    const std::wstring from = wide(source), to = wide(target);
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Without MOVEFILE_COPY_ALLOWED the move fails across volumes instead of turning into a
        // copy, so source and target must share one.
        if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return;
        const DWORD error = GetLastError();
        // A program that was just closed can hold its file for a moment (scanners, the
        // loader); anything else will not go away by waiting.
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) break;
        // 50 attempts at 100 ms give a locked target about five seconds.
        Sleep(100);
    }
    throw Failure{u"Programmdatei gesperrt. Sicherung im Update-Ordner prüfen."};
}

namespace updates {

SetupFetcher fetchSetup(const Feed& feed) {
    // Path and size are copied into the lambda, so the fetcher may outlive the feed.
    const Text path = setupArchivePath(feed.launcher);
    const std::uint32_t size = feed.packageSize;
    return [path, size](const ByteSink& sink) { netGet(rawHost().host, path, size, sink, true, 0); };
}

Text stage(const Feed& feed, TextView dataFolder, const SetupFetcher& fetcher, std::atomic<int>& progress) {
    require(updateOffered(feed), u"Kein gültiges neueres Setup verfügbar.");
    const Text updates = joinPath(dataFolder, kUpdatesFolder);
    checkSafePath(updates);
    // The shared parent folder may exist already; the attempt's own folder below must be new, so
    // two attempts never mix their files.
    if (!createFolder(updates)) require(GetLastError() == ERROR_ALREADY_EXISTS, u"Kein neuer Downloadordner.");
    const Text folder = joinPath(updates, updateFolderName(feed.launcher, GetTickCount64()));
    require(createFolder(folder), u"Kein neuer Downloadordner.");
    const Text part = joinPath(folder, kPartName), archive = joinPath(folder, kArchiveName);
    try {
        {
            // Share mode 0 keeps others from opening the file during the download, and CREATE_NEW
            // refuses an existing one.
            OwnedHandle file(CreateFileW(wide(part).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
            require(file.ok(), u"Downloadordner nicht beschreibbar.");
            std::uint64_t received = 0;
            fetcher([&](const std::uint8_t* bytes, std::size_t count) {
                // received never exceeds packageSize, so the subtraction cannot wrap: with 100
                // expected and 90 received, a block of 11 throws before it is written.
                require(count <= feed.packageSize - received, kMalformed);
                DWORD written = 0;
                require(WriteFile(file.get(), bytes, static_cast<DWORD>(count), &written, nullptr) && written == count,
                        u"Schreibfehler beim Herunterladen.");
                received += count;
                progress.exchange(downloadProgress(received, feed.packageSize));
            });
            // Released from its owner so that the result of closing counts too; the destructor
            // could not report a failure.
            HANDLE h = file.release();
            const bool closed = CloseHandle(h) != 0;
            require(closed && received == feed.packageSize, u"Unvollständiger Download");
        }
        // Runs after the exclusive handle is closed, as the file could not be opened again before.
        // The final name is given only to an archive that passed.
        verifySetupArchive(part, feed);
        require(MoveFileW(wide(part).c_str(), wide(archive).c_str()) != 0, u"Downloadordner nicht beschreibbar.");
    } catch (...) {
        // The inner scope has closed the file by now, so it can be deleted.
        removeUpdateFolder(folder);
        throw;
    }
    progress.exchange(100);
    return archive;
}

void handOverUpdate(const Feed& feed, TextView archivePath, TextView modulePath, bool checkRunning) {
    // Held until the helper has been started, so the archive cannot be rewritten between the check
    // and the hand-over.
    OwnedHandle archive = openDenyingWriters(archivePath);
    require(archive.ok(), u"Setup nicht lesbar.");
    verifySetupArchive(archivePath, feed);
    requireOfferStillValid(feed, checkRunning, updateOffered(feed));
    startUpdateHelper(feed, parentOf(archivePath), modulePath);
}

void startUpdateHelper(const Feed& feed, TextView updateFolder, TextView modulePath) {
    // The feed's original text is stored, not its parsed values, so that the helper can parse and
    // check it for itself.
    writeNewFile(joinPath(updateFolder, kFeedCopyName), feed.text.data(), feed.text.size());
    const Text helper = joinPath(updateFolder, kHelperName);
    require(CopyFileW(wide(modulePath).c_str(), wide(helper).c_str(), TRUE) != 0,
            u"Update-Helfer konnte nicht erstellt werden.");
    // Locked before it is hashed: the bytes compared with the running program are the ones that
    // get started.
    OwnedHandle held = openDenyingWriters(helper);
    require(held.ok(), u"Update-Helfer konnte nicht erstellt werden.");
    requireSha256(helper, fileSha256(modulePath));
    HANDLE process = startProgram(helper, u"--apply " + decimal(GetCurrentProcessId()));
    CloseHandle(process);
}

namespace {

struct Event {
    HANDLE h = nullptr;
    ~Event() {
        if (h) CloseHandle(h);
    }
};

}  // namespace

void applyUpdate(std::uint32_t pid, TextView dataFolder, TextView ownPath) {
    // The process id comes first: with 0 the location and the wait would be skipped, and
    // a helper started from anywhere could swap the installed program.
    requireLauncherProcessId(pid);
    require(helperLocationValid(ownPath, dataFolder), kMalformed);
    const Text folder = parentOf(ownPath);
    const Text installed = joinPath(dataFolder, kInstalledName);
    const Text feedCopy = joinPath(folder, kFeedCopyName), archivePath = joinPath(folder, kArchiveName);
    const Text fresh = joinPath(folder, kNewProgramName), backup = joinPath(folder, kBackupName);
    checkSafePath(installed);
    checkSafePath(ownPath);
    // The helper is a byte copy of the old launcher, so this digest identifies the installed
    // program before the swap and the backup afterwards.
    const Text own = fileSha256(ownPath);

    {
        HANDLE launcher = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (launcher) {
            // Up to 60 seconds. A timeout throws before anything is changed, and the old launcher
            // is left running.
            const DWORD waited = WaitForSingleObject(launcher, 60000);
            CloseHandle(launcher);
            require(waited == WAIT_OBJECT_0, u"Alter Launcher noch geöffnet.");
        } else {
            // Windows reports this error when no process has that id, which means the launcher has
            // already ended. Any other error, such as denied access, leaves that open and stops
            // the update.
            require(GetLastError() == ERROR_INVALID_PARAMETER, kMalformed);
        }
    }

    // From here the old launcher is gone: whatever fails, the user gets a launcher back.
    bool swapped = false;
    try {
        // If the installed file is not the program this helper was copied from, nothing is
        // replaced.
        requireSha256(installed, own);
        OwnedHandle feedFile = openDenyingWriters(feedCopy);
        OwnedHandle archiveFile = openDenyingWriters(archivePath);
        require(feedFile.ok() && archiveFile.ok(), kMalformed);
        bool ok = false;
        // Read through the handle that blocks writers, so the parsed text cannot change while the
        // later checks run.
        const std::string feedText = readWhole(feedFile.get(), kMaxFeedBytes, ok);
        require(ok, kMalformed);
        const Feed feed = parseFeed(feedText);
        require(updateFolderFitsFeed(leafOf(folder), feed), kMalformed);
        verifySetupArchive(archivePath, feed);
        checkFeedSerial(feed, dataFolder);

        // The extra 4,096 bytes leave room for the archive's own headers around a program of the
        // maximum size.
        const std::string archive = readWhole(archiveFile.get(), kMaxProgramBytes + 4096u, ok);
        require(ok, kMalformed);
        const ArchiveProgram program =
            locateArchiveProgram(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size());
        writeNewFile(fresh, archive.data() + program.offset, program.size);
        const Text newDigest = fileSha256(fresh);

        // The backup must exist and match the old digest before the swap, because the way back
        // depends on it.
        require(CopyFileW(wide(installed).c_str(), wide(backup).c_str(), TRUE) != 0, u"Sicherung fehlgeschlagen.");
        requireSha256(backup, own);

        Event ready;
        // The name ends in this helper's process id, the same number the new launcher receives
        // after --ready. Manual reset keeps the event set, so it can be tested a second time after
        // the wait.
        ready.h = CreateEventW(nullptr, TRUE, FALSE, wide(u"Local\\R3FanReady-" + decimal(GetCurrentProcessId())).c_str());
        // An event that already exists under this name is refused, since its signal could come
        // from elsewhere.
        require(ready.h != nullptr && GetLastError() != ERROR_ALREADY_EXISTS, kMalformed);

        requireSha256(installed, own);
        // Set before the replace, so a failure inside it also leads to the restore; if the target
        // was still untouched, the backup puts back the same content.
        swapped = true;
        retryReplace(fresh, installed);
        {
            OwnedHandle held = openDenyingWriters(installed);
            require(held.ok(), u"Der neue Launcher konnte nicht gestartet werden.");
            requireSha256(installed, newDigest);
        }
        HANDLE started = startProgram(installed, u"--ready " + decimal(GetCurrentProcessId()));
        HANDLE both[2] = {ready.h, started};
        // Waits up to 30 seconds for the signal or the end of the new program, whichever comes
        // first. If both are set, the lower index wins, so the event comes first in the array.
        const DWORD woke = WaitForMultipleObjects(2, both, FALSE, 30000);
        // The second look catches a signal that arrived just as the wait ended through the timeout
        // or the program's exit.
        const bool signalled = woke == WAIT_OBJECT_0 || WaitForSingleObject(ready.h, 0) == WAIT_OBJECT_0;
        if (!signalled && woke == WAIT_TIMEOUT) {
            // A new launcher that hangs is ended first, as its running program file could not be
            // replaced by the backup.
            TerminateProcess(started, 1);
            WaitForSingleObject(started, 5000);
        }
        CloseHandle(started);
        require(signalled, u"Der neue Launcher konnte nicht gestartet werden.");
    } catch (...) {
        if (swapped) {
            // The backup is checked again before it goes back; if it no longer matches, this
            // throws and the installed file stays as it is.
            requireSha256(backup, own);
            retryReplace(backup, installed);
        }
        // Reached with or without a swap: only a file with the old digest is started again. A
        // failure here or in the restore leaves with its own message instead of kRestored.
        requireSha256(installed, own);
        CloseHandle(startProgram(installed, u""));
        // The message of the original failure is dropped; the caller learns that the old version
        // is running again.
        throw Failure{kRestored};
    }
}

}  // namespace updates
}  // namespace launcher
