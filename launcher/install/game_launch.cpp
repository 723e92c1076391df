/*
 * Starts a profile's game from a separate launch copy of its program and clears that copy away
 * when the game ends. startProfileGame checks the program against the recorded digest, writes the
 * launch files and hands the process handle and the list of created files to the session;
 * endGameIfFinished is then polled until the process has ended, and removes them. Around this,
 * normalizeGlCfg keeps the renderer configuration in its fixed form, and the last functions change
 * a profile's display mode or derive a window-mode profile from an HD one.
 */
#include "launcher/install/game_launch.h"

#include "builddata/build_data.h"
#include "launcher/base/files.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/readers_files.h"
#include "launcher/install/game_config.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/profile_copy.h"
#include "launcher/install/game_launch_rules.h"
#include "launcher/base/owned_handle.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/file_check.h"

#include <string>

namespace launcher {
namespace {

// 128 MiB, the most that is read into memory for one launch file.
constexpr std::uint64_t kMaxLaunchFileBytes = 134217728;

// TooLarge is kept apart from Failed so that callers can give each its own message.
enum class ReadResult { Ok, TooLarge, Failed };

// Reads a whole regular file of at most `limit` bytes.
ReadResult readWhole(TextView path, std::uint64_t limit, std::string& out) {
    // Sharing for reading alone means the open fails while another program holds the file for
    // writing, and no writer can open it until this handle closes.
    OwnedHandle file(CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return ReadResult::Failed;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ReadResult::Failed;
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (size > limit) return ReadResult::TooLarge;
    out.assign(static_cast<std::size_t>(size), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so the file is read in pieces of at most 16 MiB: 40 MiB
        // takes at least three reads, of 16, 16 and 8.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, 1u << 24));
        // A read of zero bytes here means the file ended before its reported size; without this
        // test the loop would never finish.
        if (!ReadFile(file.get(), out.data() + done, want, &got, nullptr) || got == 0) return ReadResult::Failed;
        done += got;
    }
    // The file must end where its size said: one that grew while read is not the file we checked.
    char extra = 0;
    DWORD got = 0;
    if (!ReadFile(file.get(), &extra, 1, &got, nullptr) || got != 0) return ReadResult::Failed;
    return ReadResult::Ok;
}

std::string readLaunchFile(TextView path) {
    std::string bytes;
    const ReadResult r = readWhole(path, kMaxLaunchFileBytes, bytes);
    require(r != ReadResult::TooLarge, u"Startdatei zu groß.");
    require(r == ReadResult::Ok, u"Startdatei nicht lesbar.");
    return bytes;
}

Text sha256Of(const std::string& bytes) {
    Sha256 h;
    h.update(bytes.data(), bytes.size());
    const Sha256::Digest d = h.finish();
    return fromUtf8(build_data::hexText(d.data(), d.size()));
}

// A launch file left from an earlier start is used again when it is byte for byte what
// this start would write, and refused otherwise: it may be a copy the user changed. A new
// one is written under a temporary name and renamed into place: the rename never
// replaces, so a file that appeared meanwhile is checked like a left one.
void writeLaunchFile(FileSeam& files, TextView path, const std::string& bytes, std::vector<LaunchFile>& created) {
    checkSafePath(path);
    if (files.attributes(path).missing()) {
        const Text temp = joinPath(parentOf(path), launchTempName(leafOf(path), files.processId(), files.tickCount()));
        checkSafePath(temp);
        require(files.writeNewFile(temp, bytes), u"Neue Datei nicht anlegbar: " + Text(path));
        if (files.move(temp, path)) {
            // Files this start made itself are the ones listed. A matching file from an earlier
            // start is used but not listed, so it is not removed when the game ends.
            created.push_back({Text(path), sha256Of(bytes)});
        } else {
            files.deleteFile(temp);
            // A failed rename is accepted if the target exists by now, because its content is
            // compared below. If it is still missing, the rename failed for another reason.
            require(!files.attributes(path).missing(), u"Neue Datei nicht anlegbar: " + Text(path));
        }
    }
    // Reads the file back in each case, so a new file is verified on disk just as a left one is.
    require(readLaunchFile(path) == bytes, u"Abweichende Startkopie im Profil: " + Text(path));
}

// Temporary launch files of a start that was cut short (a crash, a kill) are ours and
// useless: they go before the next start writes its own. Only plain files are removed,
// through the seam, which never deletes through a link.
void removeLeftLaunchTemps(FileSeam& files, TextView game) {
    const std::optional<std::vector<FolderEntry>> entries = files.list(game);
    // A folder that cannot be listed does not stop the start; the leftovers simply stay.
    if (!entries) return;
    for (const FolderEntry& e : *entries)
        if (!e.isFolder() && !e.isReparsePoint() && isLaunchTempName(e.name)) files.deleteFile(joinPath(game, e.name));
}

std::string bytesOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// With verifyOnly nothing is written: the result tells whether the existing file passes the
// review, and a missing file gives false. Otherwise the file is created or replaced and the result
// is true; failures throw in both modes.
bool normalizeGlCfg(FileSeam& files, TextView game, bool verifyOnly) {
    const Text path = joinPath(game, u"gl.cfg");
    checkSafePath(path);
    const FileAttributes attributes = files.attributes(path);
    std::string out;
    if (attributes.missing()) {
        if (verifyOnly) return false;
        out = freshGlCfg();
    } else {
        // A folder or a link under this name is refused rather than read or replaced.
        require(attributes.isFile() && !(attributes.bits & kAttrReparsePoint), u"Unbekannte gl.cfg.");
        std::string bytes;
        const ReadResult r = readWhole(path, kMaxGlCfgBytes, bytes);
        require(r != ReadResult::TooLarge, u"Unbekannte gl.cfg.");
        require(r == ReadResult::Ok, u"gl.cfg nicht lesbar.");
        if (verifyOnly) return reviewGlCfg(bytes).safe;
        // Refused before anything is touched: the profile keeps the file it has.
        out = normalizedGlCfg(bytes);
        require(files.deleteFile(path), u"Neue Datei nicht anlegbar: " + path);
    }
    require(files.writeNewFile(path, out), u"Neue Datei nicht anlegbar: " + path);
    return true;
}

void startProfileGame(const Profile& p, GameSession& session,
                      const std::function<void(const Profile&)>& checkFiles) {
    startProfileGame(realFileSeam(), p, session, checkFiles);
}

// The order matters: the profile check and the digest comparison come before anything is written
// to the game folder, and leftovers of earlier starts go before new temporary files appear.
void startProfileGame(FileSeam& files, const Profile& p, GameSession& session,
                      const std::function<void(const Profile&)>& checkFiles) {
    checkFiles(p);
    const Text game = joinPath(p.folder, u"Spiel");
    const Text exe = joinPath(game, u"rasenko3.exe");
    checkSafePath(exe);
    std::string program = bytesOf(readFileWhole(exe));
    // The digest is computed from the bytes in memory, and the launch copy is made from those same
    // bytes, so a later change to the file on disk cannot slip in between.
    require(sha256Of(program) == p.exeDigest, u"Die EXE passt nicht zur Mod-Auswahl. Das bisherige Profil bleibt erhalten."
                                              u" SHA " + p.exeDigest.substr(0, 12));
    const std::string launchBytes = makeLaunchCopy(std::move(program));

    const Text name = launchCopyName(p.exeDigest);
    const Text launch = joinPath(game, name);
    std::vector<LaunchFile> created;
    checkSafePath(game);
    removeLeftLaunchTemps(files, game);
    try {
        writeLaunchFile(files, launch, launchBytes, created);
        const Text compat = joinPath(game, u"DDrawCompat-rasenko3.ini");
        checkSafePath(compat);
        const DWORD attributes = GetFileAttributesW(wide(compat).c_str());
        // The compatibility settings are optional. A plain file is copied under a name derived
        // from the launch copy's name; a missing file, a folder or a link is passed over.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            writeLaunchFile(files, joinPath(game, launchCompatConfigName(name)), readLaunchFile(compat), created);

        // The quotes keep a path with spaces together as one argument. CreateProcessW may write to
        // its command line, which is why a mutable buffer is passed below.
        std::wstring command = L"\"" + wide(launch) + L"\"";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        require(CreateProcessW(wide(launch).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               wide(game).c_str(), &si, &pi) != 0,
                u"Start fehlgeschlagen: " + launch);
        CloseHandle(pi.hThread);
        // The session now owns the process handle, and endGameIfFinished closes it. The thread
        // handle is not needed and is closed at once.
        session.process = pi.hProcess;
        session.files = std::move(created);
    } catch (...) {
        // A failed start takes back the files it created, then passes the original error on.
        removeLaunchFiles(created);
        throw;
    }
}

void removeLaunchFiles(std::vector<LaunchFile>& files) {
    for (const LaunchFile& f : files) {
        // The try block sits inside the loop so that one file that fails does not keep the rest
        // from being removed.
        try {
            checkSafePath(f.path);
            // A file whose content has changed since it was written no longer matches its digest
            // and is kept.
            if (fileSha256(f.path) == f.sha256) DeleteFileW(wide(f.path).c_str());
        } catch (...) {
            // A file that is gone, unreadable or behind a link now stays as it is.
        }
    }
    files.clear();
}

std::optional<GameEnd> endGameIfFinished(GameSession& session, std::uint64_t nowTick) {
    // A timeout of zero makes this a poll that returns at once, so it can be called regularly
    // while the game runs. Without a process there is nothing to report.
    if (!session.process || WaitForSingleObject(session.process, 0) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(session.process, &code);
    CloseHandle(session.process);
    // Clearing the handle makes later calls return nullopt, so the end of a game is reported once.
    session.process = nullptr;
    // Removal waits for the process to end, because Windows does not delete a program file that is
    // still running.
    removeLaunchFiles(session.files);
    return GameEnd{code, isEarlyExit(code, session.startTick, nowTick)};
}

void writeDisplayMode(TextView game, int mode) {
    const Text path = joinPath(game, u"R3HD.ini");
    checkSafePath(path);
    // Replaces this one key and leaves the other settings in the file alone; the file is created
    // if it does not exist.
    require(WritePrivateProfileStringW(L"Display", L"Mode", wide(displayModeKey(mode)).c_str(), wide(path).c_str()) != 0,
            u"Anzeige nicht gespeichert.");
}

// The number in the profile record and the key in the staged R3HD.ini change within one step, so
// the two stay in agreement.
Profile applyDisplayMode(const ProfileSpace& space, const Profile& p, int mode) {
    return changeProfileInPlace(space, p, [mode](Profile& work, TextView staged) {
        work.displayMode = mode;
        writeDisplayMode(joinPath(staged, u"Spiel"), mode);
    });
}

Profile createWindowProfile(const ProfileSpace& space, const Profile& p, TextView name) {
    Profile record = p;
    record.name = Text(name);
    // Mode 0 is the windowed mode, matching the ini text written at the end.
    record.displayMode = 0;
    record.keptOwnImages = false;
    return createProfile(space, record, [&](Profile& work) {
        FileSeam& files = space.files;
        require(p.hdMode, u"HD ist ausgeschaltet.");
        // Checks the source profile before any of its content is copied.
        space.checkFiles(files, p);
        const Text staging = work.folder;
        const Text game = joinPath(staging, u"Spiel");
        checkSafePath(files, game);
        require(files.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        copyProfileContent(files, work, p, game, true, space.progress);
        // Runs after the content copy, so it rewrites the gl.cfg that came with it or creates one
        // if none did.
        normalizeGlCfg(files, game, false);
        const Text ini = joinPath(game, u"R3HD.ini");
        checkSafePath(ini);
        const FileAttributes iniAttributes = files.attributes(ini);
        if (!iniAttributes.missing()) {
            require(iniAttributes.isFile() && !(iniAttributes.bits & kAttrReparsePoint), u"Ungültige R3HD.ini.");
            // The copied display settings are kept beside the game folder under another name,
            // which also frees R3HD.ini for the fresh window-mode text.
            require(files.move(ini, joinPath(staging, u"Anzeige-vorher.ini")), u"Ungültige R3HD.ini.");
        }
        require(files.writeNewFile(ini, std::string(kWindowedDisplayIni)), u"Neue Datei nicht anlegbar: " + ini);
        require(validFxpFlags(p.fxpFlags, p.fxpVersion) && validFxpFlags(work.fxpFlags, work.fxpVersion),
                u"FXP-Auswahl ungültig.");
    });
}

}  // namespace launcher
