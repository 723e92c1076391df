/*
 * Builds a new profile in a fixed order: detect the original, copy its tree, put in the original
 * program and renderer, copy saves, then run the balancing, HD, mod and FXP steps and the caller's
 * own. The files are made inside the callback given to createProfile, on a copy of the draft, and
 * the draft takes the new values after that call returns. Progress goes from 1 through the tree
 * copy's 6 to 50 and ends at 100.
 */
#include "launcher/install/game_copy_build.h"

#include "launcher/base/files.h"
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/install/editions.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/original_install.h"
#include "launcher/install/path_safety.h"

namespace launcher {

Profile buildSelected(const ProfileSpace& space, Profile& draft, TextView savesSource, const updates::Feed* feed,
                      bool skipMods, const ProfileCallback& callback, const ProfileContent& content) {
    FileSeam& files = space.files;
    Profile work = draft;
    // FXP is installed again by its content step, onto the plain copy.
    const std::uint32_t fxpFlags = work.fxpFlags;
    const Text fxpVersion = work.fxpVersion;
    work.fxpFlags = 0;
    work.fxpVersion.clear();

    checkSafePath(space.dataFolder);
    space.setProgress(1);

    const SourceInfo info = detectOriginalInstallation(work.source, space.dataFolder);
    work.edition = info.edition;
    work.d61 = false;
    work.workshop = false;
    work.hdVersion = u"1.0.13";
    work.balancingVersion = u"0.5";
    work.balancingCount = 22;
    work.hdDigest = referenceDigest(kRefHd1013);
    // The content steps run unlocked; the lock chosen in the form applies to the finished
    // profile (it used to be dropped here, which lost the user's choice).
    const std::uint32_t lock = work.lock;
    work.lock = 0;
    // The 22 balancing entries fit bits 0 to 21, so the highest accepted mask is 0x3FFFFF, one
    // below this limit.
    require(work.balancingMask < 0x400000, u"Unbekannte Auswahl.");
    const Edition* edition = editionAt(work.edition);
    require(edition != nullptr, u"Unbekannte Auswahl.");

    Profile made = createProfile(space, work, [&](Profile& p) {
        const Text game = joinPath(p.folder, u"Spiel");
        require(files.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        space.setProgress(6);
        // A source that already has HD is copied by the wrapper rules too, even when the profile
        // has HD off: its ddraw files stay behind and the space check includes the HD reserve.
        copyGameTree(files, game, p.source, info.hdInstalled || p.hdMode, kCopyOriginal, space.progress);

        // The copy left out program and renderer: these come from the verified files.
        const struct {
            const Text& from;
            const char16_t* name;
        } originals[] = {{info.exe, u"rasenko3.exe"}, {info.renderer, u"D3D_Dll.dll"}};
        for (const auto& o : originals) {
            const Text to = joinPath(game, o.name);
            checkSafePath(o.from);
            checkSafePath(to);
            // Attributes such as read-only may come along from the source; they are reset because
            // the program can be deleted and rewritten below.
            require(files.copyFile(o.from, to) && files.setAttributes(to, kAttrNormal),
                    u"Originaldatei konnte nicht kopiert werden.");
        }
        // The hash is taken from the copy, not the source, so damage done while copying is caught
        // too.
        requireSha256(joinPath(game, u"D3D_Dll.dll"), edition->rendererSha256);

        const Text saves = joinPath(game, u"saves");
        require(files.createFolder(saves), u"Arbeitsordner konnte nicht erstellt werden.");
        if (!savesSource.empty() && files.attributes(savesSource).isFolder()) {
            checkSafePath(savesSource);
            copyGameTree(files, saves, savesSource, false, kCopyEverything, nullptr);
        }
        space.setProgress(51);

        const Text exe = joinPath(game, u"rasenko3.exe");
        if (content.balancing && p.balancingMask != 0) {
            if (std::optional<std::string> patched = content.balancing(p, exe)) {
                require(files.deleteFile(exe), u"Neue Datei nicht anlegbar: " + exe);
                require(files.writeNewFile(exe, *patched), u"Neue Datei nicht anlegbar: " + exe);
            }
        }
        // Taken after patching, because startProfileGame refuses a program whose digest differs
        // from this one.
        p.exeDigest = fileSha256(exe);

        if (p.hdMode) {
            // The rename comes before the HD step and frees the name D3D_Dll.dll in the game
            // folder.
            require(files.move(joinPath(game, u"D3D_Dll.dll"), joinPath(game, u"R3REAL.dll")),
                    u"Originaldatei konnte nicht kopiert werden.");
            if (content.hd) content.hd(p, game);
        }
        if (!skipMods && feed && content.mods) content.mods(*feed, p, game);
        if (fxpFlags != 0 && content.fxp) content.fxp(p, game, fxpFlags, fxpVersion.empty() ? u"1.50" : fxpVersion);
        if (callback) callback(p, game);
        space.setProgress(97);

        // The source is detected a second time, since it could have changed during the long copy;
        // a different program path ends the build with an error.
        require(sameNameIgnoringCase(requireSameEdition(p, space.dataFolder), info.exe),
                u"Originalquelle wurde gewechselt.");
        // D6.1 fixes its profile at lock 7, whatever the form chose.
        p.lock = p.d61 ? 7 : lock;
    });
    space.setProgress(100);
    draft = made;
    return made;
}

}  // namespace launcher
