// The views as painted, in this process with the real main window (hidden): sample pixels
// of panels, buttons, bars and bands against the palette and rectangles of the layout, for
// views 0, 1 (with and without profiles, while a game runs), 2, 3, 4, 5 at 0/50/100 % and
// 10. Each picture is also written to view-shots/ in the build folder, to be looked at.
// Further: the glyphs of umlauts and German quotes exist in the drawing font, the busy
// view repaints eight times a second with one copy per paint, and the module
// management's lock bits never leave a half-written change.
#include "tests/launcher/app/view_capture.h"

#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/jobs.h"
#include "launcher/app/main_window.h"
#include "launcher/app/module_commands.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_paint.h"
#include "launcher/app/view_rules.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile_files.h"
#include "tests/support/failure.h"

#include <windows.h>

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace launcher;
using r3test::Picture;

namespace {

// Colours are 0xRRGGBB, the form Picture::at returns. kBannerColour is the single colour that
// SetUpTestSuite fills the banner with.
constexpr std::uint32_t kPage = 0xE7EDE6, kAccent = 0xFFBF29, kDark = 0x053037, kTeal = 0x035656, kGreen = 0x006C61,
                        kSlate = 0x405E60, kPanel = 0xFDFCF2, kPanelBorder = 0xB3C5BA, kPanelShadow = 0xCCD6CA,
                        kWhite = 0xFFFFFF, kBannerColour = 0x336699;

// Turns a colour into text such as #FFBF29, so that a failed comparison prints two readable
// colours instead of decimal numbers.
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "#%06X", v);
    return b;
}

// One hidden main window serves the whole suite, because the launcher keeps its state in the
// single object behind app(). SetUp puts part of that state back before each test; a test that
// changes anything else has to restore it itself.
class ViewPaint : public ::testing::Test {
protected:
    // Banner, font and launcher mode are stored before the window is created, so messages handled
    // during creation already find them.
    static void SetUpTestSuite() {
        AppState& a = app();
        a.instance = GetModuleHandleW(nullptr);
        a.launcherMode = true;
        // A banner of one colour: halftone stretching keeps it, so the band shows it exactly.
        a.banner.bgra.assign(std::size_t{kBannerWidth} * kBannerHeight * 4, 0);
        // The bytes of a pixel are blue, green, red, alpha: 0x99, 0x66, 0x33 is the colour
        // 0x336699 that the samples expect.
        for (std::size_t i = 0; i < a.banner.bgra.size(); i += 4) {
            a.banner.bgra[i] = 0x99, a.banner.bgra[i + 1] = 0x66, a.banner.bgra[i + 2] = 0x33, a.banner.bgra[i + 3] = 255;
        }
        a.uiFont = CreateFontW(-18, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
        registerMainWindowClass(a.instance);
        createMainWindow();
    }
    static void TearDownTestSuite() {
        AppState& a = app();
        // The controls go before their parent, and the list is cleared so that no handle of a
        // destroyed window stays in the shared state.
        for (HWND c : a.controls) DestroyWindow(c);
        a.controls.clear();
        DestroyWindow(a.window);
        a.window = nullptr;
        releaseBannerBitmap();
        a.banner = {};
        a.profiles = {};
        a.form = {};
        // Messages still queued for this thread are taken out here, so that tests running later in
        // the same process do not receive them.
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    }
    // The update feed, its error texts and the current view are not reset here. A test that sets a
    // feed clears it again at its end.
    void SetUp() override {
        AppState& a = app();
        a.profiles = {};
        a.form = {};
        a.gameProcess = nullptr;
        a.installed = false;
        a.progress = 0;
        a.returnView = kViewProfiles;
        a.jobCaption = u"Profil anlegen";
    }

    // Appends to the list without clearing it; names and folders count from 1, as in "Karriere 1"
    // and RF-K1. SetUp leaves the list empty, so one call gives exactly n profiles.
    static void addProfiles(int n) {
        for (int i = 0; i < n; ++i) {
            Profile p;
            p.name = u"Karriere " + decimal(static_cast<unsigned>(i + 1));
            p.folder = u"C:\\Daten\\Profile\\RF-K" + decimal(static_cast<unsigned>(i + 1));
            app().profiles.profiles.push_back(p);
        }
    }

    // Builds `view`, composes it, writes view-shots/<name>.png and checks the samples.
    struct Sample {
        // A point in client coordinates, the colour expected there and the words that name it in a
        // failure message.
        int x, y;
        std::uint32_t colour;
        const char* what;
    };
    static void expectView(int view, const char* name, std::initializer_list<Sample> samples) {
        buildView(view);
        Picture p;
        r3test::compose(p);
        // Saved before the samples are compared, so the picture is there to look at when they
        // fail. The comparisons are EXPECTs, so one run reports all the wrong samples of a view.
        save(p, name);
        // What every view shares: banner, accent strip, title band, footer.
        for (const Sample& s : {Sample{440, 70, kBannerColour, "banner"}, Sample{5, 150, kAccent, "strip"},
                                Sample{5, 160, kDark, "title band"}, Sample{870, 590, kDark, "footer"}})
            EXPECT_EQ(hex(p.at(s.x, s.y)), hex(s.colour)) << name << ": " << s.what;
        for (const Sample& s : samples)
            EXPECT_EQ(hex(p.at(s.x, s.y)), hex(s.colour)) << name << ": " << s.what << " at " << s.x << "," << s.y;
    }
    // Without R3_BIN_DIR nothing is written and the test goes on, so the pictures are an extra and
    // not a condition for passing.
    static void save(const Picture& p, const char* name) {
        const char* bin = std::getenv("R3_BIN_DIR");
        if (!bin) return;
        const std::filesystem::path dir = std::filesystem::path(bin) / "view-shots";
        std::filesystem::create_directories(dir);
        std::vector<unsigned char> rgba(std::size_t{kClientWidth} * kClientHeight * 4);
        for (int i = 0; i < kClientWidth * kClientHeight; ++i) {
            const std::uint32_t v = p.pixels[i];
            // A pixel 0x053037 becomes the bytes 05, 30, 37. Alpha is set to 255 because the top
            // byte of a pixel carries no opacity, and taking it over could make the image
            // transparent.
            rgba[i * 4] = (v >> 16) & 0xFF, rgba[i * 4 + 1] = (v >> 8) & 0xFF, rgba[i * 4 + 2] = v & 0xFF;
            rgba[i * 4 + 3] = 255;
        }
        lodepng::encode((dir / (std::string(name) + ".png")).string(), rgba, kClientWidth, kClientHeight);
    }
};

// Sample points are mostly written as the corner of a rectangle plus an offset into it, so a moved
// control needs only its corner changed. SetUp leaves installed false, which is why the shortcut
// box (control 29) is there to be sampled; with installed set, the rebuilt view must lack it.
TEST_F(ViewPaint, SetupView) {
    expectView(0, "view0-setup",
               {{326, 337, kGreen, "HD row bar"},
                {326, 327 + 62 + 10, kAccent, "Bundesliga row bar"},
                {325 + 300, 327 + 3, kPanel, "module row fill"},
                {597, 512, kDark, "primary frame"},
                {600, 540, kAccent, "primary fill"},
                {599, 514, 0xFFE679, "primary highlight"},
                {32, 527, kGreen, "shortcut box checked"},
                {28 + 325, 518, kPage, "shortcut button fill"},
                {452, 512, kSlate, "normal button frame"},
                {455, 545, 0xF8FAF2, "normal button fill"},
                {686, 587, kDark, "forum button"},
                {200, 157, kTeal, "catalogue tab"}});
    app().installed = true;
    buildView(0);
    EXPECT_EQ(GetDlgItem(app().window, 29), nullptr);
}

TEST_F(ViewPaint, ProfilesViewWithAndWithoutProfilesAndWhileTheGameRuns) {
    expectView(1, "view1-empty", {{600, 540, kAccent, "first-profile button"}, {30, 540, 0xF8FAF2, "trash button"}});
    // Five profiles are one more than a page holds, so the arrow to the next page exists and can
    // be sampled, while the arrow back (control 24) must be missing on the first page.
    addProfiles(5);
    app().profiles.profiles[0].name = u"Eine Karriere mit einem sehr langen";
    expectView(1, "view1-profiles",
               {{41 + 280, 257 + 51, kTeal, "selected profile fill"},
                {42, 280, kAccent, "selected profile bar"},
                {41 + 280, 315 + 51, kPage, "other profile fill"},
                {42, 340, kPanelBorder, "other profile bar"},
                {539 + 30, 506 + 25, kDark, "play triangle"},
                {539 + 300, 506 + 10, kAccent, "start button fill"},
                {432, 589, kTeal, "update label"},
                {295, 216, kSlate, "next page frame"}});
    EXPECT_EQ(GetDlgItem(app().window, 24), nullptr);
    app().gameProcess = reinterpret_cast<HANDLE>(1);  // never polled: the timer does not run here
    expectView(1, "view1-game-running",
               {{539 + 30, 506 + 25, kPanelBorder, "no triangle while the game runs"},
                {539 + 300, 506 + 10, kPanelBorder, "start button on panel border"}});
    wchar_t label[64] = {};
    GetWindowTextW(GetDlgItem(app().window, kCommandPrimary), label, 64);
    EXPECT_STREQ(label, L"Spiel l\u00E4uft");
    // The made-up handle is taken back at once: SetUp would clear it only before another test of
    // this fixture, and the suite's teardown does not touch it.
    app().gameProcess = nullptr;
}

TEST_F(ViewPaint, NewProfileRenameAndBalancingViews) {
    addProfiles(1);
    app().form = newProfileForm(app().profiles.profiles, nullptr);
    // A new form starts with HD and balancing off. Turning on HD alone gives one checked and one
    // unchecked box in the same picture.
    app().form.hd = true;
    expectView(2, "view2-new-profile",
               {{464 + 4, 251 + 7, kGreen, "HD box checked"},
                {464 + 4, 322 + 7, kSlate, "Balancing box unchecked"},
                {464 + 9, 322 + 11, kWhite, "Balancing box inside"},
                {464 + 200, 322 + 2, kPanel, "check button fill"},
                {633, 511, kDark, "primary frame"}});
    wchar_t label[64] = {};
    GetWindowTextW(GetDlgItem(app().window, 16), label, 64);
    EXPECT_STREQ(label, L"Anzeige: Fenster   \u00BB");
    // Only the lowest bit is set, so the first option is drawn checked and the second stays empty.
    app().form.balancing = 1;
    expectView(3, "view3-balancing",
               {{49, 211, kGreen, "first option checked"},
                {49, 236, kSlate, "second option unchecked"},
                {53, 240, kWhite, "second option box inside"}});
    expectView(4, "view4-rename",
               {{40, 250, kPanel, "panel"}, {28, 230, kPanelBorder, "panel border"},
                {28 + 824 + 1, 300, kPanelShadow, "panel shadow"}});
}

TEST_F(ViewPaint, BusyViewBarAtZeroHalfAndFull) {
    struct Case {
        int m;
        const char* name;
        std::initializer_list<Sample> samples;
    };
    // The bar starts at x = 66 and is 746 px wide when full. At 50 % it is 373 px, so 66 + 372 is
    // the last green pixel and 66 + 373 the first of the background. At 100 % the pixel at 66 +
    // 746 already belongs to the panel. The progress has to be set before expectView, which paints
    // at once.
    app().progress = 0;
    expectView(5, "view5-busy-0",
               {{66, 470, kPanelBorder, "no green at 0 %"}, {65, 245, kDark, "pitch edge"},
                {68, 300, kGreen, "first pitch stripe"}, {40, 220, kPanel, "busy panel"}});
    app().progress = 50;
    expectView(5, "view5-busy-50",
               {{66 + 372, 470, kGreen, "green up to 373 px"}, {66 + 373, 470, kPanelBorder, "then the background"}});
    app().progress = 100;
    expectView(5, "view5-busy-100",
               {{66 + 745, 470, kGreen, "746 px green"}, {66 + 746, 470, kPanel, "nothing beyond 746 px"}});
    EXPECT_TRUE(app().controls.empty());
}

TEST_F(ViewPaint, ManageView) {
    addProfiles(1);
    // With the HD lock set, button 64 offers the way back and reads "Freigeben" instead of
    // "Fixieren".
    app().profiles.profiles[0].lock = kLockHd;
    expectView(10, "view10-manage",
               {{509, 268, kSlate, "lock button frame"}, {512, 278, 0xF8FAF2, "lock button fill"},
                {353, 279, kGreen, "HD box of the profile's HD, checked"},
                {614, 466, kTeal, "workshop tab"}, {40, 230, kPanel, "panel"}});
    wchar_t label[64] = {};
    GetWindowTextW(GetDlgItem(app().window, 64), label, 64);
    EXPECT_STREQ(label, L"Freigeben");
}

// The mod views: the catalogue's selected module and its card, the updates view, the
// workshop form with its copy option, the preview, and the FXP dialog's option boxes.
TEST_F(ViewPaint, ModViews) {
    AppState& a = app();
    addProfiles(1);
    a.catalogueRow = 1;
    a.catalogueFrom = kViewProfiles;
    expectView(6, "view6-catalogue",
               {{41 + 200, 290 + 5, kTeal, "selected module row"},
                {41 + 1, 290 + 20, kAccent, "its accent bar"},
                {41 + 200, 232 + 5, kPanel, "other module row"},
                {41 + 1, 232 + 20, kGreen, "HD bar of a profile with HD"},
                {345, 470, kPanel, "module card"},
                {40, 540, kPanel, "rows panel"}});
    wchar_t label[64] = {};
    GetWindowTextW(GetDlgItem(a.window, 35), label, 64);
    EXPECT_STREQ(label, L"Optionen \u2026");
    expectView(7, "view7-updates", {{27, 520, kSlate, "check button frame"}, {40, 480, kPanel, "panel"}});
    a.form = workshopForm(a.profiles.profiles[0]);
    expectView(8, "view8-workshop",
               {{45 + 4, 380 + 9, kGreen, "copy saves checked"}, {40, 480, kPanel, "left panel"},
                {460, 480, kPanel, "right panel"}, {633, 511, kDark, "primary frame"}});
    a.form.previewText = u"Neu         Data.r3\\Wappen\\Verein.bmp\r\n";
    a.form.previewNew = 1;
    expectView(9, "view9-preview", {{40, 480, kPanel, "panel"}, {633, 511, kDark, "primary frame"}});
    HWND preview = GetDlgItem(a.window, 62);
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(GetWindowLongW(preview, GWL_STYLE) & ES_READONLY);
    a.form = FormState{};
    a.form.fxpOptions = 1 | 4;
    expectView(11, "view11-fxp",
               {{47 + 4, 282 + 14, kGreen, "base option checked"},
                {47 + 4, 317 + 14, kSlate, "second option unchecked"},
                {47 + 4, 352 + 14, kGreen, "third option checked"},
                {40, 480, kPanel, "panel"}});
    EXPECT_EQ(GetDlgItem(a.window, 84), nullptr);
    EXPECT_EQ(GetDlgItem(a.window, 28), nullptr);
}

// The catalogue goes back where it was opened from, also on Escape, and its "Zur Auswahl" /
// "Optionen …" lead into the new-profile form: into the open one, or a new one from the
// list; the updates view and the workshop go back to the list; the setup stays the setup.
TEST_F(ViewPaint, CatalogueUpdatesAndWorkshopCommands) {
    AppState& a = app();
    addProfiles(1);
    a.profiles.profiles[0].hdMode = false;
    buildView(kViewProfiles);
    dispatchCommand(31);
    ASSERT_EQ(a.view, kViewCatalogue);
    dispatchCommand(41);
    EXPECT_EQ(a.catalogueRow, 1);
    dispatchCommand(kCommandBack);  // Escape
    EXPECT_EQ(a.view, kViewProfiles);
    EXPECT_TRUE(IsWindow(a.window));
    dispatchCommand(41);
    dispatchCommand(35);  // "Optionen …" of Balancing: a new form's options
    EXPECT_EQ(a.view, kViewBalancing);
    EXPECT_EQ(a.form.draft.name, u"Karriere 2");
    dispatchCommand(kCommandBack);
    ASSERT_EQ(a.view, kViewNewProfile);
    SetWindowTextW(GetDlgItem(a.window, kFieldName), L"Getippt");
    dispatchCommand(40);  // the HD row of the form's catalogue
    ASSERT_EQ(a.view, kViewCatalogue);
    dispatchCommand(35);  // "Zur Auswahl": HD into the open form
    EXPECT_EQ(a.view, kViewNewProfile);
    EXPECT_TRUE(a.form.hd);
    EXPECT_EQ(a.form.draft.name, u"Getippt");
    dispatchCommand(31);
    dispatchCommand(kCommandPrimary);  // "Zurück"
    EXPECT_EQ(a.view, kViewNewProfile);
    dispatchCommand(kCommandBack);
    EXPECT_EQ(a.view, kViewProfiles);

    dispatchCommand(36);
    ASSERT_EQ(a.view, kViewUpdates);
    dispatchCommand(kCommandBack);
    EXPECT_EQ(a.view, kViewProfiles);
    EXPECT_TRUE(IsWindow(a.window));

    dispatchCommand(63);
    ASSERT_EQ(a.view, kViewManage);
    dispatchCommand(60);  // "Mod-Werkstatt": a copy of the selected profile
    ASSERT_EQ(a.view, kViewWorkshop);
    wchar_t name[64] = {};
    GetWindowTextW(GetDlgItem(a.window, kFieldName), name, 64);
    EXPECT_STREQ(name, L"Karriere 1 \u2013 Kopie");
    dispatchCommand(kCommandBack);
    EXPECT_EQ(a.view, kViewProfiles);

    a.launcherMode = false;  // the setup
    buildView(kViewSetup);
    dispatchCommand(31);
    ASSERT_EQ(a.view, kViewCatalogue);
    dispatchCommand(35);
    EXPECT_EQ(a.view, kViewSetup);
    a.launcherMode = true;
}

// A newer signed launcher in the feed: the label counts it on the accent colour, and
// clicking it opens the updates view.
TEST_F(ViewPaint, UpdateLabelShowsAnOfferedLauncherAndOpensTheUpdatesView) {
    AppState& a = app();
    addProfiles(1);
    a.feed = updates::Feed{};
    a.feed->launcher = u"0.7.3";
    a.feed->packageSize = 1000;
    a.feed->packageExpiry = 4102444800;  // 2100
    // Both error texts are emptied because SetUp does not touch them, and a failure left over from
    // an earlier check could change the label.
    a.feedError.clear();
    a.fxpError.clear();
    expectView(1, "view1-update-offered", {{432, 589, kAccent, "update label on accent"}});
    wchar_t label[64] = {};
    GetWindowTextW(GetDlgItem(a.window, 36), label, 64);
    EXPECT_STREQ(label, L"1 neuer Stand  \u00BB");
    // The view must have changed when the call returns; no message is pumped in between.
    dispatchCommand(36);
    EXPECT_EQ(a.view, kViewUpdates);
    a.feed->packageExpiry = 1;  // an expired offer is no offer
    expectView(1, "view1-update-expired", {{432, 589, kTeal, "update label without offer"}});
    // SetUp does not clear the feed, so the offer would otherwise still be there in the next test.
    a.feed.reset();
}

// While a job runs the busy view has no controls, and neither a command, Escape, closing
// nor a second job gets past it; the job's end returns to the view it came from.
TEST_F(ViewPaint, NothingStartsOrLeavesWhileAJobRuns) {
    AppState& a = app();
    addProfiles(1);
    buildView(kViewProfiles);
    // A manual-reset event, not yet signalled, holds the job in its wait while the checks below
    // run. The wait ends after ten seconds at the latest, so a test that breaks off does not block
    // the worker for ever.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    runJob(u"Probe", [go] { WaitForSingleObject(go, 10000); });
    EXPECT_EQ(a.view, kViewBusy);
    EXPECT_TRUE(a.controls.empty());
    // Asks the system as well as the list: no child window of any kind may be left, even one that
    // a.controls has lost track of.
    EXPECT_EQ(GetWindow(a.window, GW_CHILD), nullptr);
    for (int id : {20, 10, 11, 22, 88, 63}) dispatchCommand(id);
    SendMessageW(a.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(a.view, kViewBusy);
    EXPECT_TRUE(IsWindow(a.window));
    // The second job has to be refused by an exception, and before it writes anything: the caption
    // still names the first.
    EXPECT_TRUE(r3test::failureOf([] { runJob(u"Zweiter", [] {}); }).has_value());
    EXPECT_EQ(a.jobCaption, u"Probe");
    SetEvent(go);
    MSG m;
    const DWORD start = GetTickCount();
    // Messages are pumped while waiting, and a job that never ends fails the check after the loop
    // instead of hanging the run. The unsigned difference of tick counts stays right when the
    // counter wraps around.
    while (a.view == kViewBusy && GetTickCount() - start < 10000) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(5);
    }
    EXPECT_EQ(a.view, kViewProfiles);
    // Closed only after the view has left the busy state, since the job waits on this handle.
    CloseHandle(go);
}

// The name field takes at most 32 characters, the folder fields 245; both are the system's
// edit fields with the UI font.
TEST_F(ViewPaint, EditFieldLimits) {
    for (int view : {kViewNewProfile, kViewRename, kViewWorkshop}) {
        buildView(view);
        HWND name = GetDlgItem(app().window, kFieldName);
        ASSERT_NE(name, nullptr) << view;
        EXPECT_EQ(SendMessageW(name, EM_GETLIMITTEXT, 0, 0), 32) << view;
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(name, WM_GETFONT, 0, 0)), app().uiFont);
        // The name field is required in all three views, the folder field is checked only where a
        // view has one.
        if (HWND folder = GetDlgItem(app().window, kFieldFolder)) {
            EXPECT_EQ(SendMessageW(folder, EM_GETLIMITTEXT, 0, 0), 245) << view;
        }
    }
}

// A pressed button: the primary one in its darker accent, a normal one in panel border.
TEST_F(ViewPaint, PressedButtons) {
    buildView(kViewRename);
    Picture p;
    // Calls the drawing routine directly with the selected state, so no mouse input is needed.
    // Both buttons are drawn into the same corner at a fixed size, and each is sampled before the
    // next covers it: (3, 40) lies in the fill, (0, 0) on the frame.
    for (int id : {kCommandPrimary, kCommandBack}) {
        HWND c = GetDlgItem(app().window, id);
        ASSERT_NE(c, nullptr);
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.CtlID = static_cast<UINT>(id);
        d.itemAction = ODA_SELECT;
        d.itemState = ODS_SELECTED;
        d.hwndItem = c;
        d.hDC = p.dc;
        d.rcItem = RECT{0, 0, 119, 46};
        drawOwnerButton(d);
        EXPECT_EQ(hex(p.at(3, 40)), hex(id == kCommandPrimary ? 0xF6A409 : kPanelBorder)) << id;
        EXPECT_EQ(hex(p.at(0, 0)), hex(id == kCommandPrimary ? kDark : kSlate)) << id;
    }
}

// The focused button of each kind carries a two-pixel frame in a colour of the view that
// stands out from its fill; without the focus the same pixels show the fill. The main
// button carries it also while an edit field has the focus.
TEST_F(ViewPaint, FocusMarkOnEachButtonKind) {
    AppState& a = app();
    addProfiles(1);
    a.profiles.profiles[0].hdMode = true;
    struct Case {
        int view, id;
        int x, y;  // a pixel of the mark, relative to the button
        std::uint32_t marked, unmarked;
        const char* what;
    } cases[] = {
        {kViewProfiles, kCommandPrimary, 4, 20, kDark, kAccent, "primary button"},
        {kViewProfiles, 20, 5, 20, kTeal, 0xF8FAF2, "normal button"},
        {kViewProfiles, 63, 2, 10, kAccent, kTeal, "tab button"},
        {kViewProfiles, 28, 3, 10, kAccent, kDark, "forum button"},
        {kViewProfiles, 50, 100, 0, kAccent, kTeal, "selected profile"},
        {kViewProfiles, 41, 100, 1, kTeal, kPanel, "module row"},
        {kViewNewProfile, 13, 100, 0, kTeal, kPanel, "check button"},
        {kViewBalancing, 101, 200, 24, kTeal, kPanel, "Balancing option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buildView(c.view);
        HWND button = GetDlgItem(a.window, c.id);
        ASSERT_NE(button, nullptr);
        RECT r{};
        GetClientRect(button, &r);
        for (bool focus : {true, false}) {
            Picture p;
            DRAWITEMSTRUCT d{};
            d.CtlType = ODT_BUTTON;
            d.CtlID = static_cast<UINT>(c.id);
            d.itemAction = ODA_FOCUS;
            d.itemState = focus ? ODS_FOCUS : 0;
            d.hwndItem = button;
            d.hDC = p.dc;
            d.rcItem = r;
            drawOwnerButton(d);
            EXPECT_EQ(hex(p.at(c.x, c.y)), hex(focus ? c.marked : c.unmarked)) << (focus ? "focused" : "not focused");
        }
    }
    // With the focus in an edit field Enter presses the main button: it carries the mark.
    buildView(kViewNewProfile);
    for (int focused : {kFieldName, kFieldFolder, 13}) {
        SetFocus(GetDlgItem(a.window, focused));
        HWND primary = GetDlgItem(a.window, kCommandPrimary);
        Picture p;
        DRAWITEMSTRUCT d{};
        d.CtlType = ODT_BUTTON;
        d.CtlID = kCommandPrimary;
        d.itemAction = ODA_DRAWENTIRE;
        d.hwndItem = primary;
        d.hDC = p.dc;
        GetClientRect(primary, &d.rcItem);
        drawOwnerButton(d);
        EXPECT_EQ(hex(p.at(4, 20)), hex(focused == 13 ? kAccent : kDark)) << "focus on " << focused;
    }
}

// Every Balancing option is read whole: the long labels are drawn smaller rather than cut.
TEST_F(ViewPaint, BalancingLabelsAreNotCut) {
    AppState& a = app();
    for (std::uint32_t count : {22u, 24u}) {
        a.form.draft.balancingCount = count;
        a.form.balancing = 0x2AAAAA;  // checked ones are drawn dark, the others slate
        const unsigned before = a.cutTexts;
        buildView(kViewBalancing);
        Picture p;
        r3test::compose(p);
        EXPECT_EQ(a.cutTexts - before, 0u) << count << " options";
    }
}

// Umlauts, "ß", the German quotes and the ellipsis have glyphs in the face every text uses.
TEST_F(ViewPaint, GermanCharactersHaveGlyphs) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    const wchar_t text[] = L"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u201E\u201C\u2026\u00BB\u00AB\u2013\u00B7";
    WORD glyphs[16] = {};
    const int n = static_cast<int>(wcslen(text));
    // With this flag a character the font lacks is reported as 0xFFFF instead of the default
    // glyph, which the loop below could not tell from a real one. The text has 14 characters, so
    // 16 entries are enough.
    ASSERT_EQ(GetGlyphIndicesW(dc, text, n, glyphs, GGI_MARK_NONEXISTING_GLYPHS), static_cast<DWORD>(n));
    for (int i = 0; i < n; ++i) EXPECT_NE(glyphs[i], 0xFFFF) << "U+" << std::hex << static_cast<unsigned>(text[i]);
    // The old font goes back first, because a font must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

// The busy view is repainted on every timer tick, each time as one finished picture.
TEST_F(ViewPaint, BusyViewRepaintsEightTimesASecondWithOneCopyEach) {
    AppState& a = app();
    buildView(kViewBusy);
    // A hidden window gets no WM_PAINT, so it is shown, without taking the focus. UpdateWindow
    // forces the first paint now, before the counter is read, which keeps it out of the count.
    ShowWindow(a.window, SW_SHOWNOACTIVATE);
    UpdateWindow(a.window);
    SetTimer(a.window, kTimerId, kTimerMs, nullptr);
    const unsigned before = a.windowCopies;
    const DWORD start = GetTickCount();
    MSG m;
    while (GetTickCount() - start < 2000) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        Sleep(5);
    }
    KillTimer(a.window, kTimerId);
    ShowWindow(a.window, SW_HIDE);
    const unsigned copies = a.windowCopies - before;
    std::printf("busy view: %u window copies in 2 s\n", copies);
    // Eight repaints a second make 16 in two seconds; four either way allow for timer jitter. A
    // second copy per paint would give about 32 and fail.
    EXPECT_GE(copies, 12u);
    EXPECT_LE(copies, 20u);
}

// "Fixieren"/"Freigeben": the new value is in "Fixiert.txt" and in the record, or, when the
// write fails, in neither; pressing twice gives back the value before.
TEST(ModuleLocks, AFailedWriteLeavesFileAndRecordAsTheyWere) {
    wchar_t tmp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tmp);
    // The process id in the folder name keeps test runs at the same time from sharing a lock file.
    const Text folder = fromWide(tmp) + u"r3-lock-" + decimal(GetCurrentProcessId());
    CreateDirectoryW(wide(folder).c_str(), nullptr);
    Profile p;
    p.name = u"Sperre";
    p.folder = folder;
    p.lock = 2;
    const Text lockFile = joinPath(folder, u"Fixiert.txt");
    realFileSeam().writeTextAtomic(lockFile, lockFileText(p.lock));
    // Lets the first file operation fail, then the second, and so on, with a fresh seam each round
    // so that counting starts anew. The first round in which no fault was injected has passed the
    // last operation: that one must succeed, and it ends the loop.
    for (std::uint64_t failAt = 1;; ++failAt) {
        FaultSeam seam(realFileSeam());
        seam.failAt = failAt;
        // Starts as a copy of the old record. If withFlippedLock throws, the assignment does not
        // happen and the lock stays 2; on success the HD bit is added and 2 becomes 3.
        Profile result = p;
        const auto failure = r3test::failureOf([&] { result = withFlippedLock(seam, p, kLockHd); });
        if (!seam.injected()) {
            ASSERT_FALSE(failure);
            EXPECT_EQ(result.lock, 3u);
            EXPECT_EQ(readProfileText(lockFile), u"3");
            break;
        }
        EXPECT_TRUE(failure);
        EXPECT_EQ(result.lock, 2u);
        // The unchanged "2" is also what the next round starts from, so one half-written change
        // would spoil the rounds after it.
        EXPECT_EQ(readProfileText(lockFile), u"2") << "failing call " << failAt;
    }
    // The file holds "3" from the successful round while p still has 2. The inner call writes 3
    // again and the outer one 2, so record and file agree at the end.
    const Profile back = withFlippedLock(realFileSeam(), withFlippedLock(realFileSeam(), p, kLockHd), kLockHd);
    EXPECT_EQ(back.lock, 2u);
    EXPECT_EQ(readProfileText(lockFile), u"2");
    // The file goes first, because RemoveDirectoryW removes only an empty folder.
    DeleteFileW(wide(lockFile).c_str());
    RemoveDirectoryW(wide(folder).c_str());
}

}  // namespace
