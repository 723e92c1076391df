#include "launcher/install/d61_build.h"

#include "launcher/base/paths.h"
#include "launcher/base/require.h"
#include "launcher/content/font_test.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/path_safety.h"

namespace launcher {

namespace {

// A part of the job's progress bar for a step that counts 0 to 100 itself.
d61::Progress span(const ProfileSpace& space, int from, int to) {
    return [&space, from, to](int percent) { space.setProgress(from + percent * (to - from) / 100); };
}

}  // namespace

Profile buildD61TestProfile(const ProfileSpace& space, const Profile& source, TextView name, const D61Build& build,
                            const std::function<Bytes()>& moduleData) {
    FileSeam& files = space.files;
    const d61::Tables& tables = build.table();
    // 1. The source and both chosen files, before anything is fetched or made.
    checkD61Source(source, tables.r1);
    space.checkFiles(files, source);
    if (!files.attributes(build.bannerSource).isFolder())
        checkBannerProgram(files, build.bannerSource, tables.bannerProgram);
    checkRawArchive(files, build.rawArchive, tables.rawArchive);
    space.setProgress(2);

    // 2. The module data.
    require(static_cast<bool>(moduleData), d61::kNotAvailable);
    const Bytes data = moduleData();
    space.setProgress(4);

    // 3. The new record.
    Profile record = source;
    record.name = Text(name);
    record.lock = 7;
    record.workshop = true;

    // 4.-5. The copy without save games, then D6.1 into it; `createProfile` checks the
    // files once more, saves the record with its lock and puts the folder in place.
    return createProfile(space, record, [&](Profile& work) {
        const Text game = joinPath(work.folder, u"Spiel");
        checkSafePath(files, game);
        require(files.createFolder(game), u"Arbeitsordner konnte nicht erstellt werden.");
        copyGameTree(files, game, joinPath(source.folder, u"Spiel"), true, kCopyLeagueTest, space.progress);
        const Text saves = joinPath(game, u"saves");
        checkSafePath(files, saves);
        require(files.createFolder(saves), u"Arbeitsordner konnte nicht erstellt werden.");
        space.setProgress(50);

        importBanners(files, build.bannerSource, game, tables);
        space.setProgress(60);
        applyD61(files, game, work, build.rawArchive, data, build.fxpScript, span(space, 60, 85), tables);
        checkD61Profile(files, work, span(space, 85, 97), tables);
    });
}

void applyD61Content(FileSeam& files, Profile& work, TextView game, const D61Build& build, const Bytes& data,
                     const std::function<std::optional<Bytes>(int id)>& resource) {
    applyD61Content(files, work, game, build, data, resource, {});
}

void applyD61Content(FileSeam& files, Profile& work, TextView game, const D61Build& build, const Bytes& data,
                     const std::function<std::optional<Bytes>(int id)>& resource, const d61::Progress& progress) {
    auto part = [&progress](int from, int to) -> d61::Progress {
        if (!progress) return {};
        return [&progress, from, to](int percent) { progress(from + percent * (to - from) / 100); };
    };
    const d61::Tables& tables = build.table();
    if (fontTestApplies(work)) fontTest(files, work, game, resource);
    checkD61Source(work, tables.r1);
    importBanners(files, build.bannerSource, game, tables);
    if (progress) progress(30);
    applyD61(files, game, work, build.rawArchive, data, build.fxpScript, part(30, 70), tables);
    checkD61Profile(files, work, part(70, 100), tables);
}

ProfileCallback d61ContentCallback(const ProfileSpace& space, D61Build build, Bytes data,
                                   std::function<std::optional<Bytes>(int id)> resource) {
    // The space is kept by value: a caller may hand over a space made just for this call.
    return [space, build = std::move(build), data = std::move(data),
            resource = std::move(resource)](Profile& work, TextView game) {
        applyD61Content(space.files, work, game, build, data, resource, span(space, 55, 96));
    };
}

}  // namespace launcher
