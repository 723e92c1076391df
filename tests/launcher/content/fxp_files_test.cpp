// FXP under Wine on real folders with the test world: a profile built with Balancing and
// FXP through the real builder (the release archive from the launcher's cache), then a
// Balancing option change, which rebuilds the program from the original: the FXP program
// patches of the record's version go onto it again, the version stays, and the profile
// passes the file check.
#include "launcher/base/files.h"
#include "launcher/content/balancing_options.h"
#include "launcher/content/fxp_apply.h"
#include "launcher/content/fxp_package.h"
#include "launcher/content/mod_package_files.h"
#include "launcher/install/game_copy_build.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "tests/launcher/profiles/transactions_fixture.h"

using namespace launcher;
using namespace r3test;

namespace {

fs::path world() { return binaryDir() / "world"; }

Profile buildWithBalancingAndFxp(const fs::path& data, std::uint32_t flags, const char16_t* version) {
    ProfileSpace space = launcherSpace(textOf(data), nullptr);
    Profile draft;
    draft.name = u"Balancing und FXP";
    draft.source = textOf(world() / "installations" / "cd");
    draft.hdMode = false;
    draft.balancingMask = 0x3FFFFF;
    draft.fxpFlags = flags;
    draft.fxpVersion = version;
    ProfileContent content;
    content.balancing = modules::balancingBuildStep;
    const Text dataFolder = textOf(data);
    content.fxp = [&](Profile& work, TextView game, std::uint32_t f, TextView v) {
        fxp::applyFxp(space.files, game, work, f, false, v, [&](bool older) { return fxp::package(dataFolder, older); });
    };
    return buildSelected(space, draft, u"", nullptr, true, nullptr, content);
}

}  // namespace

TEST(FxpFiles, ABalancingRebuildPutsTheRecordsFxpBackOntoTheProgram) {
    const struct {
        std::uint32_t flags;
        const char16_t* version;
        const char* archive;
    } cases[] = {{9, u"1.50", "Rasenko3-Patch-1.50.zip"}, {3, u"1.47.1", "Rasenko3-Patch-1.47.1.zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path data = freshFolder("fxp-rebuild") / "Rasenko3-HD-Fan";
        fs::create_directories(data);
        // The archive in the cache: no network.
        fs::copy_file(world() / "fxp" / c.archive, data / ("FXP-" + toUtf8(c.version) + ".zip"));
        const Profile made = buildWithBalancingAndFxp(data, c.flags, c.version);
        EXPECT_EQ(made.fxpFlags, c.flags);
        EXPECT_NO_THROW(checkProfileFiles(made));
        const std::string patched = getFile(pathOf(made.folder) / "Spiel" / "rasenko3.exe");

        ProfileSpace space = launcherSpace(textOf(data), nullptr);
        const std::uint32_t fewer = toggleBalancingOption(0x3FFFFF, 4, 22);
        const Profile changed = changeProfileInPlace(space, loadProfile(made.folder), [&](Profile& work, TextView staged) {
            work.balancingMask = fewer;
            modules::applyModPackage(space, Text(staged) + u"\\Spiel", work, true, {}, u"", true, {});
        });
        EXPECT_EQ(changed.fxpFlags, c.flags);
        EXPECT_EQ(changed.fxpVersion, c.version) << "the installed FXP version is kept";
        EXPECT_EQ(changed.balancingMask, fewer);
        EXPECT_NO_THROW(checkProfileFiles(changed));
        const std::string rebuilt = getFile(pathOf(made.folder) / "Spiel" / "rasenko3.exe");
        EXPECT_NE(rebuilt, patched) << "the Balancing option changed the program";

        // Removing FXP now leaves the program of the Balancing change alone: the patches
        // went onto the rebuilt program and touched nothing else of it.
        const Profile without = fxp::changeFxp(space, changed, 0, c.version,
                                               [&](bool older) { return fxp::package(textOf(data), older); });
        EXPECT_NO_THROW(checkProfileFiles(without));
        Bytes balanced;
        ASSERT_EQ(toUtf8(modules::buildBalancing05(textOf(world() / "installations" / "cd" / "rasenko3.exe"), 1, fewer,
                                                   balanced)),
                  "");
        EXPECT_TRUE(getFile(pathOf(made.folder) / "Spiel" / "rasenko3.exe") == std::string(balanced.begin(), balanced.end()));
    }
}
