#pragma once
// The Win32 side of a game start, below the window: "gl.cfg" checked or rewritten in a
// game folder, the launch copy and its companion file written and started, the launch
// files removed again by digest, the display mode written into "R3HD.ini" and the
// window-mode rescue profile assembled. Nothing here asks the user or shows a message;
// failures throw their finished German texts.
#include "launcher/base/text.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile.h"
#include "launcher/profiles/transactions.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace launcher {

// verifyOnly: true when game\"gl.cfg" exists and can switch the screen neither by itself
// nor through the renderer; nothing is written. Otherwise the file is rewritten in its
// normalised form (also when it was missing) and the result is true. The existence
// check, the deletion and the new file go through `files`.
bool normalizeGlCfg(FileSeam& files, TextView game, bool verifyOnly);

// A file written for one start, with the SHA-256 it had when it was written: the cleanup
// deletes it only while it still has that digest, so a copy the user changed stays.
struct LaunchFile {
    Text path;
    Text sha256;
};

// One running game: what the game watch needs when it ends.
struct GameSession {
    HANDLE process = nullptr;
    std::uint64_t startTick = 0;
    Profile started;
    std::vector<LaunchFile> files;
};

// Writes the launch copy (and the DirectDraw compatibility configuration beside it) and
// starts it in the game folder. `checkFiles` is the profile file check. On success the
// session holds the process and the files created for it; on failure the files created
// for this start are gone again and the message is thrown.
// Each launch file is written under a temporary name and renamed into place, so a copy
// cut short never carries its final name; temporary launch files left in the game folder
// by an earlier start that was cut short are removed first. The writes, the renames and
// that cleanup go through `files`.
void startProfileGame(const Profile& p, GameSession& session,
                      const std::function<void(const Profile&)>& checkFiles);
void startProfileGame(FileSeam& files, const Profile& p, GameSession& session,
                      const std::function<void(const Profile&)>& checkFiles);

// Deletes every remembered launch file whose path passes the path check and whose digest
// is still the remembered one; errors are ignored. The list is empty afterwards.
void removeLaunchFiles(std::vector<LaunchFile>& files);

struct GameEnd {
    std::uint32_t exitCode = 0;
    bool early = false;
};
// Game watch: nothing while the process runs; once it has ended, its exit code and the
// early-exit rule against `nowTick`, the handle closed and the launch files removed.
std::optional<GameEnd> endGameIfFinished(GameSession& session, std::uint64_t nowTick);

// Key "Mode" of section "Display" in game\"R3HD.ini" for display mode `mode`; failure
// "Anzeige nicht gespeichert.".
void writeDisplayMode(TextView game, int mode);

// The in-place change of the "Anzeige ändern" job: the record's display mode and the
// staged "R3HD.ini". Returns the changed record.
Profile applyDisplayMode(const ProfileSpace& space, const Profile& p, int mode);

// The job "Fensterprofil anlegen": a new profile copied from `p` under `name`, windowed,
// with its former display file kept as "Anzeige-vorher.ini" and a fresh "R3HD.ini".
// Returns the new record with its final folder.
Profile createWindowProfile(const ProfileSpace& space, const Profile& p, TextView name);

}  // namespace launcher
