// What the views show and the rules of the profile forms, on the host under the
// sanitizers: controls by view and state, paging, the name check, drafts, the summary
// line of the profile buttons, the busy view's step text and bar width.
#include "launcher/app/view_rules.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace launcher;

namespace {

// Runs the callable and returns the text of the failure it raised, or "" when it raised none. The
// tests below rely on that: an expected "" means the call has to succeed.
template <class F>
std::string failureText(F&& f) {
    return r3test::failureUtf8Of(std::forward<F>(f)).value_or("");
}

// The folder is only text built from n; nothing is created on disk. n is cast to unsigned, so
// callers pass zero or more.
Profile named(const char16_t* name, int n) {
    Profile p;
    p.name = name;
    p.folder = u"C:\\Daten\\Profile\\RF-P" + decimal(static_cast<unsigned>(n));
    return p;
}

std::vector<Profile> profiles(int count) {
    std::vector<Profile> out;
    // Names count from 1 and folders from 0: profiles(5) ends with "Karriere 5" in a folder ending
    // in RF-P4. The joined name is a temporary that lives until the end of this statement, long
    // enough for named() to read it through the pointer.
    for (int i = 0; i < count; ++i) out.push_back(named((u"Karriere " + decimal(static_cast<unsigned>(i + 1))).c_str(), i));
    return out;
}

// The result points into the vector passed in. Calling it on a temporary, as in
// find(viewControls(1, in), 11)->text, works within that one statement, but such a pointer must
// not be kept, nor one from before c is assigned again. A missing id gives nullptr, so tests
// assert first where a control may be absent.
const ControlSpec* find(const std::vector<ControlSpec>& c, int id) {
    auto it = std::find_if(c.begin(), c.end(), [&](const ControlSpec& s) { return s.id == id; });
    return it == c.end() ? nullptr : &*it;
}

// Both ends of the range are included, and the ids come in the order of the controls, not sorted.
// An expected list therefore also fixes the order in which the view lays them out.
std::vector<int> ids(const std::vector<ControlSpec>& c, int from, int to) {
    std::vector<int> out;
    for (const auto& s : c)
        if (s.id >= from && s.id <= to) out.push_back(s.id);
    return out;
}

}  // namespace

// Four profiles a page: the fifth stands alone on the second page with "«" and no "»".
TEST(ViewRules, ProfilePagesShowFourButtonsAndTheArrowsThatLeadSomewhere) {
    const std::vector<Profile> list = profiles(5);
    ViewInputs in;
    in.profiles = &list;
    in.selected = 0;
    auto c = viewControls(1, in);
    // Ids 50 to 53 stand for places on the page, not for profiles: with index 4 selected below,
    // the fifth profile is shown by button 50 again. 24 is the arrow back and 25 the arrow
    // forward.
    EXPECT_EQ(ids(c, 50, 53), (std::vector<int>{50, 51, 52, 53}));
    EXPECT_EQ(find(c, 24), nullptr);
    ASSERT_NE(find(c, 25), nullptr);
    // The fourth button is three steps of 58 below the first: 257 + 174 = 431.
    EXPECT_EQ(find(c, 53)->y, 257 + 58 * 3);
    in.selected = 4;
    c = viewControls(1, in);
    EXPECT_EQ(ids(c, 50, 53), (std::vector<int>{50}));
    EXPECT_EQ(find(c, 50)->text, u"Karriere 5");
    EXPECT_NE(find(c, 24), nullptr);
    EXPECT_EQ(find(c, 25), nullptr);
}

TEST(ViewRules, PagingAndProfileButtonsSelectOnlyIndicesThatExist) {
    // Seven profiles, the fifth selected: "«" selects the first, "»" does nothing.
    EXPECT_EQ(pagedSelection(4, 7, -1), std::optional<std::size_t>(0));
    // Index 4 of 7 is on the second page, which holds 4 to 6; a third page would start at 8, past
    // the end, so there is nothing to select.
    EXPECT_EQ(pagedSelection(4, 7, +1), std::nullopt);
    EXPECT_EQ(pagedSelection(0, 7, -1), std::nullopt);
    // Paging goes to the first profile of the next page, not to the same place on it: from index 2
    // it is 4, not 6.
    EXPECT_EQ(pagedSelection(2, 7, +1), std::optional<std::size_t>(4));
    EXPECT_EQ(pagedSelection(3, 8, +1), std::optional<std::size_t>(4));
    EXPECT_EQ(pagedSelection(4, 8, +1), std::nullopt);  // exactly two full pages
    EXPECT_EQ(buttonSelection(4, 7, 2), std::optional<std::size_t>(6));
    EXPECT_EQ(buttonSelection(4, 7, 3), std::nullopt);
    EXPECT_EQ(buttonSelection(1, 7, 0), std::optional<std::size_t>(0));
}

TEST(ViewRules, ProfileViewButtonsFollowTheSelectedProfileAndTheGame) {
    std::vector<Profile> list = profiles(1);
    ViewInputs in;
    // The inputs hold a pointer to the list, so later changes to list[0] and the clear() below
    // show up in the next viewControls call without setting this again.
    in.profiles = &list;
    auto c = viewControls(1, in);  // HD on by default: rescue beside a shorter start button
    ASSERT_NE(find(c, 72), nullptr);
    EXPECT_EQ(find(c, 11)->x, 539);
    EXPECT_EQ(find(c, 21)->text, u"Neu aufbauen");
    EXPECT_EQ(find(c, 11)->text, u"Spiel starten");
    // This stays set for the rest of the test, so the later checks, including the one with no
    // profiles, also run with the game reported as running.
    in.gameRunning = true;
    EXPECT_EQ(find(viewControls(1, in), 11)->text, u"Spiel läuft");
    list[0].hdMode = false;
    list[0].workshop = true;
    c = viewControls(1, in);
    EXPECT_EQ(find(c, 72), nullptr);
    EXPECT_EQ(find(c, 11)->w, 495);
    EXPECT_EQ(find(c, 21)->text, u"Kopieren");
    EXPECT_NE(find(c, 61), nullptr);
    // The workshop flag is still on here, so this shows that D6.1 wins: the copy button and 61,
    // both present for a plain workshop profile, go away.
    list[0].d61 = true;
    c = viewControls(1, in);
    EXPECT_EQ(find(c, 21), nullptr);
    EXPECT_EQ(find(c, 61), nullptr);
    EXPECT_EQ(find(c, 72), nullptr);
    // Without profiles the view is the setup's layout with the trash and the first profile.
    list.clear();
    c = viewControls(1, in);
    EXPECT_EQ(find(c, 11)->text, u"Erstes Profil anlegen");
    EXPECT_NE(find(c, 89), nullptr);
    EXPECT_EQ(find(c, 36), nullptr);
    EXPECT_EQ(find(c, 29), nullptr);
}

TEST(ViewRules, SetupViewOfAnInstalledLauncherHasNoShortcutOption) {
    // No profile list is set: the setup view has to work without one.
    ViewInputs in;
    auto c = viewControls(0, in);
    EXPECT_NE(find(c, 29), nullptr);
    EXPECT_EQ(find(c, 11)->text, u"Jetzt installieren");
    in.installed = true;
    c = viewControls(0, in);
    EXPECT_EQ(find(c, 29), nullptr);
    EXPECT_EQ(find(c, 11)->text, u"Öffnen / aktualisieren");
}

// Every view's controls lie inside the client area, each has a size, the forum button is
// everywhere but in the busy view and the FXP dialog, and the edit fields are where the
// focus and the preamble look for them.
TEST(ViewRules, EveryViewsControlsFitTheWindow) {
    std::vector<Profile> list = profiles(6);
    FormState form;
    ViewInputs in;
    in.profiles = &list;
    in.form = &form;
    // Each view in the states that change its buttons: every catalogue module from the list,
    // the form and the setup, an HD profile or not, an update offered, the older FXP.
    for (int variant = 0; variant < 16; ++variant) {
        // The 16 variants pair each of the four rows with each of the three origins: 0 to 3 come
        // from view 1, 4 to 7 and 12 to 15 from the new profile form, 8 to 11 from the setup.
        // Variant 9, for example, is row 1 with origin 0.
        in.catalogueRow = variant % 4;
        in.catalogueFrom = variant / 4 % 2 ? kViewNewProfile : variant / 8 ? 0 : 1;
        // Row and HD share the parity of the variant, so rows 0 and 2 are laid out with HD on and
        // rows 1 and 3 with it off.
        list[0].hdMode = variant % 2 == 0;
        in.updateOffered = variant % 3 == 0;
        // The steps of 3, 5 and 7 mix the flags: an offer and a running check meet in variants 0
        // and 15, and an installed FXP is edited in 0, 7 and 14, which covers both FXP versions.
        in.checkRunning = variant % 5 == 0;
        form.fxpVersion = variant % 2 ? u"1.47.1" : u"1.50";
        form.editsInstalledFxp = variant % 7 == 0;
        for (int view = 0; view < kViewCount; ++view) {
            // The two traces add the view and the variant to each failure below, which would
            // otherwise not say which of the many layouts broke.
            SCOPED_TRACE(view);
            SCOPED_TRACE(variant);
            const auto c = viewControls(view, in);
            for (std::size_t i = 0; i < c.size(); ++i) {
                const auto& s = c[i];
                EXPECT_GT(s.w, 0);
                EXPECT_GT(s.h, 0);
                EXPECT_GE(s.x, 0);
                EXPECT_GE(s.y, 148);
                EXPECT_LE(s.x + s.w, 880);
                EXPECT_LE(s.y + s.h, 622);
                // No control covers another: a hidden button still takes its clicks.
                for (std::size_t j = i + 1; j < c.size(); ++j) {
                    const auto& t = c[j];
                    // The comparisons are strict, so two controls may share an edge: one ending at
                    // x = 200 beside one starting at 200 is no overlap. Starting j at i + 1 tests
                    // each pair once and no control against itself.
                    EXPECT_FALSE(s.x < t.x + t.w && t.x < s.x + s.w && s.y < t.y + t.h && t.y < s.y + s.h)
                        << s.id << " and " << t.id;
                }
            }
            EXPECT_EQ(find(c, 28) != nullptr, view != 5 && view != 11);
            const bool nameField = view == 2 || view == 4 || view == 8;
            // The control has to be an edit field, not merely carry the id; in the other views
            // either there is none or it is no edit field.
            EXPECT_EQ(find(c, kFieldName) != nullptr && find(c, kFieldName)->edit, nameField);
            if (view != 5) {
                EXPECT_NE(find(c, 11), nullptr);
            }
        }
    }
    EXPECT_TRUE(viewControls(5, in).empty());
}

// The catalogue's buttons follow the selected module: the Bundesliga module its own five,
// the HD of an HD profile its topic and check, the others topic and choice.
TEST(ViewRules, CatalogueButtonsFollowTheSelectedModule) {
    std::vector<Profile> list = profiles(1);
    ViewInputs in;
    in.profiles = &list;
    in.catalogueRow = 2;
    auto c = viewControls(6, in);
    // 87 stands between 84 and 85 because ids() keeps the order of the view's controls.
    EXPECT_EQ(ids(c, 84, 87), (std::vector<int>{84, 87, 85, 86}));
    EXPECT_EQ(find(c, 85)->text, u"Installieren");
    EXPECT_EQ(find(c, 11)->x, 745);
    EXPECT_EQ(find(c, 32), nullptr);
    in.catalogueFrom = kViewNewProfile;
    // Opened from the new profile form the same button only chooses the module, as there is no
    // profile yet to install it into.
    EXPECT_EQ(find(viewControls(6, in), 85)->text, u"Auswählen");

    in.catalogueRow = 0;  // the selected profile has HD on
    c = viewControls(6, in);
    EXPECT_EQ(find(c, 32)->text, u"Zum Beitrag");
    EXPECT_EQ(find(c, 92)->w, 182);
    EXPECT_EQ(find(c, 35), nullptr);
    EXPECT_EQ(find(c, 11)->x, 667);
    in.catalogueFrom = 0;  // the setup knows no profile
    c = viewControls(6, in);
    EXPECT_EQ(find(c, 32)->text, u"Beitrag  »");
    EXPECT_EQ(find(c, 35)->text, u"Zur Auswahl");
    EXPECT_EQ(find(c, 92), nullptr);
    in.catalogueFrom = 1;
    list[0].hdMode = false;
    // The check button 92 needs both an origin that has a profile and HD switched on in it; the
    // setup case above lacks the first, this one the second.
    EXPECT_EQ(find(viewControls(6, in), 92), nullptr);
    for (int row : {1, 3}) {
        in.catalogueRow = row;
        EXPECT_EQ(find(viewControls(6, in), 35)->text, u"Optionen …") << row;
    }
    // All four modules on the one page, 58 pixels apart; no arrow leads to another page.
    for (int row = 0; row < kCatalogueRows; ++row) {
        in.catalogueRow = row;
        c = viewControls(6, in);
        EXPECT_EQ(ids(c, 40, 43), (std::vector<int>{40, 41, 42, 43}));
        EXPECT_EQ(find(c, 43)->y - find(c, 42)->y, 58);
        EXPECT_EQ(find(c, 33), nullptr) << row;
        EXPECT_EQ(find(c, 34), nullptr) << row;
    }
}

// The card's version is the one its status speaks of: the profile's own where the module
// is on in it, the catalogue's otherwise.
TEST(ViewRules, CatalogueCardVersionMatchesTheStatusBesideIt) {
    Profile hd = named(u"HD", 1);
    hd.hdMode = true;
    hd.hdVersion = u"1.0.28.1";
    hd.balancingMask = 0;
    Profile all = hd;
    all.balancingMask = 1;
    all.balancingVersion = u"0.5";
    all.fxpFlags = 1;
    all.fxpVersion = u"1.47.1";
    Profile off = hd;
    off.hdMode = false;
    struct Case {
        int row;
        const Profile* p;
        const char16_t* version;
        // Null leaves the status of that case unchecked; only the version is compared.
        const char16_t* status;
    } cases[] = {
        {0, nullptr, u"Version 1.0.20", u"Auto-Download"},
        {0, &hd, u"Version 1.0.28.1", u"1.0.28.1 aktiv"},
        {0, &off, u"Version 1.0.20", u"Aus"},
        {1, &hd, u"Version 0.5", u"Aus"},
        {1, &all, u"Version 0.5", nullptr},
        {3, &hd, u"Version 1.50", u"Aus"},
        {3, &all, u"Version 1.47.1", u"1.47.1 aktiv"},
        {2, &all, u"Version D6.1", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalogueVersionText(c.row, c.p), c.version) << c.row;
        if (c.status) {
            EXPECT_EQ(moduleStatusText(c.row, c.p), c.status) << c.row;
        }
    }
}

// The second press of a double click is dropped only when the first replaced the view and
// the press reaches another control: a box ticked twice, a slow second click, one beside
// the first and any press in the same view still count.
TEST(ViewRules, StaleSecondPressOfADoubleClick) {
    // In order: time, x, y, a number that goes up when the controls are rebuilt, view and button
    // id. The cases vary these one or a few at a time against this press.
    const ButtonPress first{1000, 600, 450, 7, 1, 21};  // "Neu aufbauen" in view 1
    struct Case {
        ButtonPress next;
        bool dropped;
        const char* what;
    } cases[] = {
        {{1200, 601, 451, 8, 2, 90}, true, "D6.1 box of the form that replaced the list"},
        {{1500, 600, 450, 8, 2, 90}, true, "at the end of the double-click time"},
        {{1501, 600, 450, 8, 2, 90}, false, "after the double-click time"},
        {{1200, 602, 452, 8, 2, 90}, true, "at the edge of the rectangle"},
        {{1200, 603, 450, 8, 2, 90}, false, "outside the rectangle"},
        {{1200, 600, 450, 7, 1, 50}, false, "another button of the same view"},
        {{1200, 600, 450, 8, 1, 21}, false, "the same button rebuilt in the same view"},
        {{1200, 600, 450, 8, 1, 22}, true, "another button of the rebuilt view"},
        {{1200, 600, 450, 8, 10, 21}, true, "the same id in another view"},
        {{80, 600, 450, 8, 2, 90}, false, "an earlier time"},
    };
    // The limits are 500 ms and a 4 by 4 rectangle centred on the first press, so 2 pixels off
    // still counts and 3 does not. The press at time 80 lies before 1000, and the unsigned
    // difference is huge, so it is kept.
    for (const Case& c : cases) EXPECT_EQ(staleSecondPress(first, c.next, 500, 4, 4), c.dropped) << c.what;
    // The message time wraps like the tick count.
    const ButtonPress late{0xFFFFFF00u, 10, 10, 1, 1, 21};
    // From 0xFFFFFF00 to 0x40 is 0x140 = 320 ms when the subtraction wraps at 32 bits, well within
    // 500; comparing the raw values would take the second press for an earlier one.
    EXPECT_TRUE(staleSecondPress(late, {0x40, 10, 10, 2, 2, 90}, 500, 4, 4));
}

TEST(ViewRules, UpdatesViewButtonsFollowTheCheckAndTheOffer) {
    std::vector<Profile> list;
    ViewInputs in;
    in.profiles = &list;
    in.checkRunning = true;
    auto c = viewControls(7, in);
    EXPECT_EQ(find(c, 37)->text, u"Prüfung läuft …");
    EXPECT_EQ(find(c, 38), nullptr);
    EXPECT_EQ(find(c, 63), nullptr);
    // Assigning replaces the elements but not the vector object, so the pointer in the inputs
    // stays valid.
    list = profiles(1);
    in.checkRunning = false;
    in.updateOffered = true;
    c = viewControls(7, in);
    EXPECT_EQ(find(c, 37)->text, u"Erneut prüfen");
    ASSERT_NE(find(c, 38), nullptr);
    EXPECT_EQ(find(c, 38)->text, u"Update …");
    EXPECT_NE(find(c, 63), nullptr);
}

// The FXP dialog: the option labels of the patch, five for 1.50 and two for 1.47.1, and no
// version switch while an installed FXP is edited.
TEST(ViewRules, FxpDialogRowsAndSwitch) {
    FormState form;
    ViewInputs in;
    in.form = &form;
    auto c = viewControls(11, in);
    EXPECT_EQ(ids(c, 79, 83).size(), 5u);
    EXPECT_EQ(find(c, 79)->text, u"Fehlerkorrekturen aktivieren (Grundpaket)");
    EXPECT_EQ(find(c, 82)->text, u"Spielerinfo und Einsätze aller Wettbewerbe");
    // Rows are 35 apart from 282, so the fifth is at 282 + 140 = 422.
    EXPECT_EQ(find(c, 83)->y, 282 + 35 * 4);
    // The switch names the version it leads to, not the one on show.
    EXPECT_EQ(find(c, 78)->text, u"Ältere Version 1.47.1");
    EXPECT_EQ(find(c, 11)->text, u"Übernehmen");
    form.fxpVersion = u"1.47.1";
    c = viewControls(11, in);
    EXPECT_EQ(ids(c, 79, 83), (std::vector<int>{79, 80}));
    EXPECT_EQ(find(c, 78)->text, u"Zu 1.50 wechseln");
    form.editsInstalledFxp = true;
    c = viewControls(11, in);
    EXPECT_EQ(find(c, 78), nullptr);
    EXPECT_EQ(find(c, 11)->text, u"Änderungen speichern");
}

// The workshop form copies the selected profile under a name that fits the field; the
// preview shows its plan's text in the one multi-line field.
TEST(ViewRules, WorkshopFormAndPreview) {
    Profile p = named(u"Eine sehr lange Karriere mit Namen", 1);
    const FormState f = workshopForm(p);
    // The 34 characters of the name are cut to 23 so that the 8 of " – Kopie" still fit: 31 in
    // all, under the limit of 32.
    EXPECT_EQ(f.draft.name, u"Eine sehr lange Karrier – Kopie");
    EXPECT_LE(f.draft.name.size(), 32u);
    EXPECT_TRUE(f.copySaves);
    // The form keeps the folder of the profile being copied, which tells where the copy comes
    // from.
    EXPECT_EQ(f.draft.folder, p.folder);
    FormState preview = f;
    preview.previewText = u"Neu         Data.r3\\Wappen\\Verein.bmp\r\n";
    ViewInputs in;
    in.form = &preview;
    const auto c = viewControls(9, in);
    ASSERT_NE(find(c, 62), nullptr);
    EXPECT_TRUE(find(c, 62)->multiline);
    EXPECT_EQ(find(c, 62)->text, preview.previewText);
    EXPECT_EQ(previewCountsText(1, 2, 0), u"1 neu      /      2 ersetzt      /      0 identisch");
}

TEST(ViewRules, BalancingViewHasOneRowPerOptionInTwoColumns) {
    FormState form;
    ViewInputs in;
    in.form = &form;
    for (std::uint32_t count : {22u, 24u}) {
        form.draft.balancingCount = count;
        const auto c = viewControls(3, in);
        EXPECT_EQ(ids(c, 100, 199).size(), count);
        const int rows = static_cast<int>(count / 2);
        // The second column starts at half the count: with 22 options there are 11 rows, so id 111
        // is at the top right and id 110 at the bottom left, at 207 + 25 * 10 = 457. With 24 these
        // are 112 and 111.
        EXPECT_EQ(find(c, 100 + rows)->x, 447);
        EXPECT_EQ(find(c, 100 + rows)->y, 207);
        EXPECT_EQ(find(c, 100 + rows - 1)->y, 207 + 25 * (rows - 1));
    }
    // The count is still 24 from the last pass, so 123 is the last option; with 22 the ids end at
    // 121 and find would return nullptr.
    EXPECT_EQ(find(viewControls(3, in), 123)->text, u"Verhandlungen ab Januar");
}

TEST(ViewRules, ManageViewLabelsFollowTheLockBitsAndTheFxpState) {
    std::vector<Profile> list = profiles(1);
    ViewInputs in;
    in.profiles = &list;
    auto c = viewControls(10, in);
    EXPECT_EQ(find(c, 64)->text, u"Fixieren");
    EXPECT_EQ(find(c, 68)->text, u"Update laden");
    EXPECT_EQ(find(c, 75)->text, u"Installieren …");
    EXPECT_EQ(find(c, 77), nullptr);
    // Two of the three modules are locked, so the unlocked one (65) shows that each label reads
    // its own bit.
    list[0].lock = kLockHd | kLockFxp;
    list[0].fxpFlags = 3;
    list[0].fxpVersion = u"1.47.1";
    c = viewControls(10, in);
    EXPECT_EQ(find(c, 64)->text, u"Freigeben");
    EXPECT_EQ(find(c, 68)->text, u"Fixiert");
    EXPECT_EQ(find(c, 65)->text, u"Fixieren");
    EXPECT_EQ(find(c, 76)->text, u"Freigeben");
    EXPECT_EQ(find(c, 75)->text, u"Optionen …");
    ASSERT_NE(find(c, 77), nullptr);
    EXPECT_EQ(find(c, 77)->y, 412);
    // Flipping twice gives back the starting value, so the other bits of 5 are not disturbed.
    EXPECT_EQ(flippedLock(flippedLock(5, kLockHd), kLockHd), 5u);
    EXPECT_EQ(flippedLock(0, kLockBalancing), 2u);
}

TEST(ViewRules, NameCheck) {
    const std::vector<Profile> list = {named(u"Meine Karriere", 1), named(u"Zweite", 2)};
    struct Case {
        std::u16string name;
        // Points at the entry of the list being renamed, null for a new profile. Only that entry
        // is left out of the duplicate check, so the second profile still cannot take the first
        // one's name.
        const Profile* renamed;
        const char* message;  // empty: accepted
    } cases[] = {
        {std::u16string(32, u'x'), nullptr, ""},
        {std::u16string(33, u'x'), nullptr, "Bitte einen Profilnamen eingeben."},
        {u"", nullptr, "Bitte einen Profilnamen eingeben."},
        {u"Zwei\nZeilen", nullptr, "Bitte einen Profilnamen eingeben."},
        {u"Zwei\rZeilen", nullptr, "Bitte einen Profilnamen eingeben."},
        {u"MEINE KARRIERE", nullptr, "Dieser Profilname ist bereits vergeben."},
        {u"meine karriere", &list[1], "Dieser Profilname ist bereits vergeben."},
        {u"MEINE KARRIERE", &list[0], ""},  // the renamed profile itself in other letter case
        {u"Ärger", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toUtf8(c.name));
        EXPECT_EQ(failureText([&] { checkProfileName(c.name, list, c.renamed); }), c.message);
    }
}

TEST(ViewRules, PastedFolderLosesOnlyOneEnclosingPairOfQuotes) {
    EXPECT_EQ(unquotedFolder(u"\"C:\\GOG Games\\Rasenko 3\""), u"C:\\GOG Games\\Rasenko 3");
    EXPECT_EQ(unquotedFolder(u"\"\""), u"");
    // A single quote must not count as both the opening and the closing one; it stays as typed, as
    // does a path with only an opening quote.
    EXPECT_EQ(unquotedFolder(u"\""), u"\"");
    EXPECT_EQ(unquotedFolder(u"\"C:\\Spiel"), u"\"C:\\Spiel");
    EXPECT_EQ(unquotedFolder(u"C:\\Spiel"), u"C:\\Spiel");
}

TEST(ViewRules, DraftsOfTheNewProfileAndTheRebuildForm) {
    FormState f = newProfileForm({}, nullptr);
    EXPECT_EQ(f.draft.name, u"Meine Karriere");
    EXPECT_FALSE(f.hd);
    EXPECT_EQ(f.balancing, 0u);
    // The modules start switched off, yet the draft already has all of the low 22 bits set, one
    // for each option of a 22-option balancing, so switching it on begins with everything ticked.
    EXPECT_EQ(f.draft.balancingMask, 0x3FFFFFu);
    EXPECT_EQ(f.draft.hdVersion, u"1.0.13");
    std::vector<Profile> list = profiles(2);
    list[1].source = u"D:\\GOG\\Rasenko 3";
    f = newProfileForm(list, &list[1]);
    EXPECT_EQ(f.draft.name, u"Karriere 3");
    EXPECT_EQ(f.sourceFolder, u"D:\\GOG\\Rasenko 3");

    Profile p = named(u"Eine sehr lange Karriere mit Namen", 7);
    f = rebuildForm(p);
    EXPECT_TRUE(f.rebuild);
    EXPECT_TRUE(f.copySaves);
    EXPECT_EQ(f.draft.name, u"Eine sehr lange Karrier – Kopie");
    EXPECT_EQ(f.draft.name.size(), 31u);
    p.hdVersion = u"1.0.28.1";
    // rfind with position 0 tests only how the message begins; the rest of its text is left open
    // here.
    EXPECT_EQ(failureText([&] { rebuildForm(p); }).rfind("Dieses Profil verwendet eigene Versionsstände.", 0), 0u);
    // HD is put back to an accepted version first, so the failure below can only come from the
    // balancing version.
    p.hdVersion = u"1.0.20";
    p.balancingVersion = u"0.6";
    EXPECT_NE(failureText([&] { rebuildForm(p); }), "");
}

TEST(ViewRules, ProfileSummaryLine) {
    Profile p;
    p.hdVersion = u"1.0.20";
    struct Case {
        bool hd;
        std::uint32_t mask, fxp;
        bool workshop, d61;
        int edition;
        const char16_t* expected;
    } cases[] = {
        {true, 0x3FFFFF, 0, false, false, 0, u"HD 1.0.20   /   Balancing 0.5"},
        {false, 0x3FFFFF, 0, false, false, 0, u"Balancing 0.5"},
        {true, 0, 0, false, false, 0, u"HD 1.0.20"},
        {false, 0, 0, false, false, 0, u"Original"},
        {true, 1, 3, false, false, 0, u"HD + Balancing + FXP 1.50"},
        {false, 0, 1, false, false, 0, u"FXP 1.50"},
        {true, 0, 0, true, false, 1, u"Werkstatt   /   RF/CD 1.40"},
        {true, 0, 1, true, true, 0, u"D6.1  /  HD 1.0.20  /  FXP"},
        {false, 0, 0, true, true, 0, u"D6.1  /  Originalgrafik"},
    };
    for (const Case& c : cases) {
        p.hdMode = c.hd;
        p.balancingMask = c.mask;
        p.fxpFlags = c.fxp;
        p.fxpVersion = c.fxp ? u"1.50" : u"";
        p.workshop = c.workshop;
        p.d61 = c.d61;
        p.edition = c.edition;
        // One or two modules are named with their versions; all three together shorten HD and
        // balancing to their names. Any nonzero mask counts as balancing. A workshop profile shows
        // its edition instead of the modules, and D6.1 comes before the workshop.
        EXPECT_EQ(profileSummary(p), c.expected);
    }
}

TEST(ViewRules, ModuleStatusWithoutAndWithAProfile) {
    EXPECT_EQ(moduleStatusText(0, nullptr), u"Auto-Download");
    EXPECT_EQ(moduleStatusText(1, nullptr), u"Enthalten");
    EXPECT_EQ(moduleStatusText(2, nullptr), u"Experimentell");
    Profile p;
    EXPECT_EQ(moduleStatusText(2, &p), u"Experimentell");
    p.d61 = true;
    EXPECT_EQ(moduleStatusText(2, &p), u"D6.1 aktiv");
    // D6.1 is still on, and the HD status reports its own switch regardless.
    p.hdMode = false;
    EXPECT_EQ(moduleStatusText(0, &p), u"Aus");
}

TEST(ViewRules, BusyStepTextAndBar) {
    struct Case {
        // The view to return to picks the family of steps and the progress picks the step in it:
        // for 7, progress 91 is still the download and 92 already the checksum. For view 3 the
        // edit flag also decides, as the cases at 50 and 60 show.
        int progress, returnView;
        bool edits, d61;
        const char16_t* expected;
    } cases[] = {
        {0, 1, false, false, u"Originaldateien und Paket prüfen"},
        {6, 1, false, false, u"Spielordner kopieren"},
        {51, 2, false, false, u"Profil nach deiner Auswahl einrichten"},
        {97, 2, false, false, u"Profil prüfen"},
        {50, 2, false, true, u"D6.1-Profil und RF-Dateien vorbereiten"},
        {5, 10, false, false, u"Dateien prüfen"},
        {83, 10, false, false, u"Änderungen prüfen"},
        {50, 3, true, false, u"Änderung vorbereiten"},
        {60, 3, false, false, u"Profil nach deiner Auswahl einrichten"},
        {92, 7, false, false, u"Prüfsumme vergleichen"},
        {91, 7, false, false, u"Launcher von GitHub laden"},
        {0, 0, false, false, u"Programmpaket prüfen und kopieren"},
    };
    for (const Case& c : cases) {
        BusyState s;
        s.progress = c.progress;
        s.returnView = c.returnView;
        s.editsProfile = c.edits;
        s.d61Source = c.d61;
        EXPECT_EQ(busyStepText(s), c.expected) << c.progress << " " << c.returnView;
    }
    BusyState s;
    s.hdDownload = true;
    EXPECT_EQ(busyStepText(s), u"Fehlende HD-Dateien von GitHub laden");
    // The launcher download's caption is its step below 92 %: said once, in the caption.
    s = BusyState{};
    s.caption = u"Launcher von GitHub laden";
    s.returnView = 7;
    s.progress = 50;
    EXPECT_EQ(busyStepText(s), u"");
    s.progress = 92;
    EXPECT_EQ(busyStepText(s), u"Prüfsumme vergleichen");
    s.caption = u"Profil anlegen";
    s.returnView = 1;
    s.progress = 97;
    EXPECT_EQ(busyStepText(s), u"Profil prüfen");
    EXPECT_EQ(progressWidth(0), 0);
    EXPECT_EQ(progressWidth(50), 373);
    // The bar is 746 wide at 100 %, so 50 % gives 373; values above 100 are held at the full width
    // rather than drawn past it.
    EXPECT_EQ(progressWidth(100), 746);
    EXPECT_EQ(progressWidth(140), 746);
}

TEST(ViewRules, TitlesAndForumAddressFromTheBuildData) {
    FormState f;
    EXPECT_EQ(viewTitle(2, f), u"NEUES PROFIL");
    f.rebuild = true;
    EXPECT_EQ(viewTitle(2, f), u"NEU AUFBAUEN");
    f.editsProfile = true;
    f.draft.name = u"Heim";
    // Editing an existing profile puts its name after the title, so the user sees which profile
    // the change goes to.
    EXPECT_EQ(viewTitle(3, f), u"BALANCING  Heim");
    EXPECT_EQ(viewTitle(11, f), u"FEHLER-PATCH   /   FXP");
    const Text address = forumAddress(kForumStartTopic);
    EXPECT_EQ(address.rfind(u"https://", 0), 0u);
    EXPECT_EQ(address.substr(address.size() - 4), u"7417");
    EXPECT_NE(address.find(forumHost()), Text::npos);
    // Needed beside the check above: searching for an empty text succeeds at position 0, so an
    // empty host would pass there unnoticed.
    EXPECT_FALSE(forumHost().empty());
}
