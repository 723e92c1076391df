// Which packages a profile receives from the feed: the profile build's selection and the
// automatic HD update, over the feed's launcher version, the locks and the versions.
#include "launcher/content/content_updates.h"

#include <gtest/gtest.h>

#include <functional>

using namespace launcher;
using namespace launcher::modules;

namespace {
// An id of 0 stands for a version that is named without an archive to fetch, as the rows below use
// it.
updates::Feed feedOf(const char16_t* launcherVersion, const char16_t* hd, std::uint32_t hdId, const char16_t* bal,
                     std::uint32_t balId) {
    updates::Feed f;
    f.launcher = launcherVersion;
    f.hd = hd;
    f.hdId = hdId;
    f.balancing = bal;
    f.balancingId = balId;
    return f;
}
// A profile that lets everything through: HD on, all 22 options chosen and no lock set. Each row
// then takes away or changes one condition.
Profile profileAt(const char16_t* hd, const char16_t* bal) {
    Profile p;
    p.hdMode = true;
    p.hdVersion = hd;
    p.balancingVersion = bal;
    p.balancingMask = 0x3FFFFF;
    return p;
}
using Change = std::function<void(Profile&, updates::Feed&)>;
}  // namespace

TEST(SelectedMods, BringsWhatIsOnUnlockedOfferedAndNewer) {
    const struct {
        const char* what;
        Change change;
        // withBalancing is an input to the selection, while hd and balancing are the expected
        // answers.
        bool withBalancing, hd, balancing;
    } cases[] = {
        {"both", [](Profile&, updates::Feed&) {}, true, true, true},
        {"Balancing excluded", [](Profile&, updates::Feed&) {}, false, true, false},
        {"feed for a newer launcher", [](Profile&, updates::Feed& f) { f.launcher = u"0.8"; }, true, false, false},
        {"feed for an older launcher", [](Profile&, updates::Feed& f) { f.launcher = u"0.6.6"; }, true, true, true},
        {"HD off", [](Profile& p, updates::Feed&) { p.hdMode = false; }, true, false, true},
        {"HD fixed", [](Profile& p, updates::Feed&) { p.lock = 1; }, true, false, true},
        {"Balancing fixed", [](Profile& p, updates::Feed&) { p.lock = 2; }, true, true, false},
        {"no Balancing options", [](Profile& p, updates::Feed&) { p.balancingMask = 0; }, true, true, false},
        {"no HD archive", [](Profile&, updates::Feed& f) { f.hdId = 0; }, true, false, true},
        {"no Balancing archive", [](Profile&, updates::Feed& f) { f.balancingId = 0; }, true, true, false},
        {"already current",
         [](Profile& p, updates::Feed&) {
             // Equal versions bring nothing, so both parts have to be set to the feed's values for
             // this row.
             p.hdVersion = u"1.0.28";
             p.balancingVersion = u"0.6";
         },
         true, false, false},
        {"profile newer than the feed",
         [](Profile& p, updates::Feed&) {
             p.hdVersion = u"1.0.28.1";
             p.balancingVersion = u"0.7";
         },
         true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Profile and feed are made anew for each row, so no change carries over. Unchanged, they
        // offer HD 1.0.20 to 1.0.28 and Balancing 0.5 to 0.6, and both are due.
        Profile p = profileAt(u"1.0.20", u"0.5");
        updates::Feed f = feedOf(u"0.7.2", u"1.0.28", 5, u"0.6", 6);
        c.change(p, f);
        const ModSelection s = selectedModsPlan(p, f, c.withBalancing);
        EXPECT_EQ(s.hd, c.hd);
        EXPECT_EQ(s.balancing, c.balancing);
    }
}

// The launcher versions accepted here are not a simple upper limit: 0.6.6, 0.7 and 0.7.2 pass, but
// 0.7.1 between them does not. Replacing the check by a comparison with the newest known version
// would break that row. A Balancing lock has no influence, since only HD is updated this way.
TEST(HdSync, DueOnlyForUnderstoodFeedsWithSomethingToApply) {
    const struct {
        const char* what;
        Change change;
        bool due;
    } cases[] = {
        {"newer HD offered", [](Profile&, updates::Feed&) {}, true},
        {"launcher 0.7", [](Profile&, updates::Feed& f) { f.launcher = u"0.7"; }, true},
        {"launcher 0.6.6", [](Profile&, updates::Feed& f) { f.launcher = u"0.6.6"; }, true},
        {"launcher 0.8", [](Profile&, updates::Feed& f) { f.launcher = u"0.8"; }, false},
        {"launcher 0.7.1", [](Profile&, updates::Feed& f) { f.launcher = u"0.7.1"; }, false},
        {"D6.1 profile", [](Profile& p, updates::Feed&) { p.d61 = true; }, false},
        {"D6.1 program", [](Profile& p, updates::Feed&) { p.exeDigest = referenceDigest(kRefD61Exe); }, false},
        {"HD off", [](Profile& p, updates::Feed&) { p.hdMode = false; }, false},
        {"HD fixed", [](Profile& p, updates::Feed&) { p.lock = 1; }, false},
        {"Balancing fixed only", [](Profile& p, updates::Feed&) { p.lock = 2; }, true},
        {"not newer", [](Profile& p, updates::Feed&) { p.hdVersion = u"1.0.28"; }, false},
        {"no archive", [](Profile&, updates::Feed& f) { f.hdId = 0; }, false},
        // The 1.0.20 step needs no archive: it comes from the launcher's resources.
        {"1.0.20 without archive",
         [](Profile& p, updates::Feed& f) {
             // The profile has to go back as well, because at the usual 1.0.20 the feed would
             // offer nothing newer. Compare the row before, where 1.0.28 without an archive is not
             // due.
             p.hdVersion = u"1.0.13";
             f.hd = u"1.0.20";
             f.hdId = 0;
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Profile p = profileAt(u"1.0.20", u"0.5");
        updates::Feed f = feedOf(u"0.7.2", u"1.0.28", 5, u"0.6", 6);
        c.change(p, f);
        // The feed is passed as a pointer because there may be none.
        EXPECT_EQ(hdSyncDue(p, &f), c.due);
    }
    // Without a feed nothing is due, even for a profile that would otherwise be updated.
    EXPECT_FALSE(hdSyncDue(profileAt(u"1.0.20", u"0.5"), nullptr));
}
