// Screenshots of the real launcher program under Wine and Xvfb: driven through window
// messages only (commands by control id, the cursor moved over a button, a button's
// pressed state set by BM_SETSTATE, clicks posted as button presses and releases, keys),
// its client area read back from the screen and checked at sample pixels of each panel,
// button and bar against the layout's rectangles and colours. Views 0, 1 (without and with
// profiles), 2, 3 with a label in every row, 4, 6, 7, 10, the busy view held by a download
// of the local test server at 0 % and 50 %, and at 100 % behind the message box of a
// finished job's completion; hover and pressed colours of the owner-drawn button kinds;
// the footer's launcher version; the focus mark before and after Tab; the focus back in
// the name field after a refused name; double clicks whose first click replaces the view. Every picture is written as a BMP file to the folder
// R3_SHOTS_DIR (default: launcher-shots in the build folder) to be looked at.
//
// It owns the prefix's data folder while it runs (set aside and brought back).
#include "tests/e2e/screen_shot.h"
#include "tests/e2e/self_update_driver.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

using namespace r3e2e;

namespace {

std::wstring gBin, gRoot, gUpdates, gShots;

constexpr std::uint32_t kPage = 0xE7EDE6, kAccent = 0xFFBF29, kDark = 0x053037, kTeal = 0x035656, kGreen = 0x006C61,
                        kSlate = 0x405E60, kPanel = 0xFDFCF2, kPanelBorder = 0xB3C5BA, kPanelShadow = 0xCCD6CA,
                        kNormalFill = 0xF8FAF2, kWhite = 0xFFFFFF;

bool has(HWND w, int id) { return w && GetDlgItem(w, id) != nullptr; }
constexpr int kRescue = 72;
void save(const Shot& s, const char* name) { saveShot(s, gShots, name); }

struct Sample {
    int x, y;
    std::uint32_t colour;
    const char* what;
};

std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "#%06X", v);
    return b;
}

void expectSamples(const Shot& s, const char* name, std::initializer_list<Sample> samples) {
    for (const Sample& p : samples) {
        const std::uint32_t got = s.at(p.x, p.y);
        const std::string what = std::string(name) + ": " + p.what + " at " + std::to_string(p.x) + "," +
                                 std::to_string(p.y) + " is " + hex(p.colour);
        if (got != p.colour) std::printf("  %s, found %s\n", what.c_str(), hex(got).c_str());
        check(got == p.colour, what.c_str());
    }
}

// The cursor far from the window, so that nothing is hovered; the window repaints its
// hovered button on the next timer tick (125 ms). (Tests that move the pointer hold the
// display: a game of another test reads the pointer too.)
void cursorAway() {
    SetCursorPos(2, 2);
    Sleep(400);
}

// The control of the launcher's current view at screen point `pt`.
HWND controlAt(HWND w, POINT pt) {
    POINT client = pt;
    ScreenToClient(w, &client);
    HWND c = ChildWindowFromPointEx(w, client, CWP_SKIPINVISIBLE);
    return c == w ? nullptr : c;
}

// One click of the left button at client point (x, y) as the control there receives it:
// pressed and released inside it. Returns that control.
HWND clickAt(HWND w, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(w, &pt);
    HWND c = controlAt(w, pt);
    if (!c) return nullptr;
    POINT local = pt;
    ScreenToClient(c, &local);
    PostMessageW(c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(local.x, local.y));
    PostMessageW(c, WM_LBUTTONUP, 0, MAKELPARAM(local.x, local.y));
    return c;
}

// A double click at client point (x, y) as the player makes it: the first click replaces
// the view, and the second one reaches the control that then stands under the pointer.
// Returns false when the first click changed nothing in time for a double click.
bool doubleClickAt(HWND w, int x, int y) {
    HWND first = clickAt(w, x, y);
    if (!first) return false;
    const DWORD start = GetTickCount();
    while (IsWindow(first) && GetTickCount() - start < 300) Sleep(5);
    if (IsWindow(first)) return false;
    Sleep(30);  // the new view's controls are made
    return clickAt(w, x, y) != nullptr && GetTickCount() - start < GetDoubleClickTime();
}

// The control that has the launcher's keyboard focus.
HWND focusOf(HWND w) {
    GUITHREADINFO gui{};
    gui.cbSize = sizeof gui;
    return GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &gui) ? gui.hwndFocus : nullptr;
}

// Pixels of a text in the rectangle: anything but the background colour.
int textPixels(const Shot& s, int x0, int y0, int x1, int y1, std::uint32_t background) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += s.at(x, y) != background;
    return n;
}

// Waits until the window shows view content that `ready` recognises and has painted it,
// then takes, saves and checks the picture with the samples every view shares.
Shot shoot(HWND w, const char* name, std::initializer_list<Sample> samples) {
    Sleep(600);  // the view is built; let its paint and the buttons' WM_DRAWITEM reach the screen
    Shot s = capture(w);
    save(s, name);
    expectSamples(s, name,
                  {{5, 150, kAccent, "strip under the banner"}, {5, 160, kDark, "title band"},
                   {870, 590, kDark, "footer band"}});
    expectSamples(s, name, samples);
    return s;
}

void serve(const std::string& rules) {
    SHCreateDirectoryExW(nullptr, (gRoot + L"\\files\\kurvenwart\\Rasenko3-HD-Assets\\main\\launcher").c_str(), nullptr);
    writeBytes(gRoot + L"\\files\\kurvenwart\\Rasenko3-HD-Assets\\main\\launcher\\versions3.txt",
               readBytes(gUpdates + L"\\feed-good.txt"));
    writeBytes(gRoot + L"\\files\\kurvenwart\\Rasenko3-HD-Assets\\main\\launcher\\Rasenko3-Fan-Edition-Launcher-0.7.3.zip",
               readBytes(gUpdates + L"\\good.zip"));
    writeBytes(gRoot + L"\\rules.tsv", rules);
}

const char kZipRequest[] = "/kurvenwart/Rasenko3-HD-Assets/main/launcher/Rasenko3-Fan-Edition-Launcher-0.7.3.zip";

bool checkDone(HWND w) {
    return waitFor([&] { return controlText(w, 36) != L"Updates werden gepr\u00FCft \u2026"; }, 60000);
}

void setupView() {
    Launch l(gBin + L"\\Rasenko3-HD-Fan-Edition.exe", L"");
    HWND w = l.window();
    if (w) keepOnTop(w);
    check(w != nullptr, "the setup shows its window");
    if (!w) return;
    cursorAway();
    shoot(w, "view0-setup",
          {{326, 337, kGreen, "HD row bar"},
           {326, 327 + 62 + 10, kAccent, "Bundesliga row bar"},
           {325 + 300, 327 + 3, kPanel, "module row fill"},
           {597, 512, kDark, "primary frame"},
           {600, 540, kAccent, "primary fill"},
           {599, 514, 0xFFE679, "primary highlight"},
           {32, 527, kGreen, "shortcut box checked"},
           {28 + 325, 518, kPage, "shortcut button fill"},
           {452, 512, kSlate, "normal button frame"},
           {455, 545, kNormalFill, "normal button fill"},
           {686, 587, kDark, "forum button"},
           {200, 157, kTeal, "catalogue tab"},
           {40, 300, kPanel, "panel"},
           {28 + 824 + 1, 300, kPanelShadow, "panel shadow"}});
    l.closeAndExitCode(w);
}

void emptyProfileView(const DataFolderScene& scene) {
    Launch l(scene.installed(), L"");
    HWND w = l.window();
    if (w) keepOnTop(w);
    check(w && controlText(w, 11) == L"Erstes Profil anlegen", "the launcher without profiles offers the first one");
    if (!w) return;
    cursorAway();
    const Shot s = shoot(w, "view1-empty",
                         {{600, 540, kAccent, "first-profile button"}, {30, 540, kNormalFill, "trash button"},
                          {326, 337, kGreen, "HD row bar"}, {40, 300, kPanel, "panel"}});
    // The footer line ends in the launcher's version: its text runs on past the width of
    // "… LAUNCHER  " in the footer's font.
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    const wchar_t prefix[] = L"RASENKO-FREUNDE    /    FAN EDITION    \u2022    LAUNCHER  ";
    SIZE extent{};
    GetTextExtentPoint32W(dc, prefix, static_cast<int>(wcslen(prefix)), &extent);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    int last = 0;
    for (int y = 583; y < 622; ++y)
        for (int x = 26; x < 646; ++x)
            if (s.at(x, y) != kDark) last = x > last ? x : last;
    std::printf("  footer text ends at x = %d, its part up to the version at %ld\n", last, 26 + extent.cx);
    check(last > 26 + extent.cx + 8, "the footer shows the launcher's version after \"LAUNCHER\"");
    l.closeAndExitCode(w);
}

// The owner-drawn kinds under the cursor and pressed, in the profile view.
void hoverAndPressed(HWND w) {
    struct Case {
        int id;
        int dx, dy;  // a fill pixel inside the button
        std::uint32_t hover, pressed;  // pressed 0: the kind has no pressed state of its own
        const char* what;
    } cases[] = {
        {20, 4, 30, 0xD5EADE, kPanelBorder, "normal button"},
        {11, 300, 10, 0xFFD749, 0xF6A409, "primary button"},
        {63, 3, 3, kGreen, 0, "tab button"},
        {51, 200, 5, 0xD9EAE1, 0, "profile button"},
        {41, 300, 3, 0xDAECE3, 0, "module row"},
    };
    for (const Case& c : cases) {
        HWND b = GetDlgItem(w, c.id);
        RECT r{};
        if (!b || !GetWindowRect(b, &r)) {
            check(false, c.what);
            continue;
        }
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        const int x = r.left - origin.x + c.dx, y = r.top - origin.y + c.dy;
        // The cursor on the button's far corner, away from the sampled pixel's text.
        SetCursorPos(r.right - 3, r.bottom - 3);
        Sleep(500);
        Shot s = capture(w);
        const std::string hovered = std::string(c.what) + " under the cursor";
        expectSamples(s, hovered.c_str(), {{x, y, c.hover, "hover fill"}});
        if (c.pressed) {
            SendMessageTimeoutW(b, BM_SETSTATE, TRUE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
            Sleep(300);
            s = capture(w);
            const std::string pressed = std::string(c.what) + " pressed";
            expectSamples(s, pressed.c_str(), {{x, y, c.pressed, "pressed fill"}});
            if (c.id == 20) save(s, "hover-pressed-new");
            SendMessageTimeoutW(b, BM_SETSTATE, FALSE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
        }
    }
    // The forum button keeps its dark fill; its label turns from accent to white.
    auto labelColours = [&](const Shot& shot, std::uint32_t c) {
        int n = 0;
        for (int y = 586; y < 586 + 32; ++y) n += runOf(shot, y, 685, 685 + 171, c);
        return n;
    };
    const Shot before = capture(w);
    if (HWND forum = GetDlgItem(w, 28)) {
        RECT r{};
        GetWindowRect(forum, &r);
        SetCursorPos(r.left + 3, r.top + 3);
        Sleep(500);
    }
    const Shot over = capture(w);
    check(labelColours(before, kAccent) > 20 && labelColours(before, kWhite) == 0,
          "the forum label is accent while the cursor is elsewhere");
    check(labelColours(over, kWhite) > 20 && labelColours(over, kAccent) == 0, "and white under the cursor");
    expectSamples(over, "forum button under the cursor", {{686, 587, kDark, "fill stays dark"}});
    cursorAway();
    Shot s = capture(w);
    expectSamples(s, "cursor gone", {{37 + 4, 500 + 30, kNormalFill, "normal button back to its fill"},
                                     {539 + 300, 506 + 10, kAccent, "primary button back to accent"}});
}

// The view starts with the focus on "Spiel starten", marked by a dark frame inside it; Tab
// takes the focus on to the forum button, which then carries the mark in accent.
void focusMarkAfterTab(HWND w, const Shot& before) {
    check(GetDlgCtrlID(focusOf(w)) == 11, "the profile view starts with the focus on \"Spiel starten\"");
    expectSamples(before, "focus on the start button",
                  {{539 + 4, 506 + 20, kDark, "its focus mark"}, {685 + 2, 586 + 10, kDark, "forum button unmarked"}});
    PostMessageW(focusOf(w), WM_KEYDOWN, VK_TAB, 0);
    check(waitFor([&] { return GetDlgCtrlID(focusOf(w)) == 28; }, 3000), "Tab moves the focus to the forum button");
    Sleep(300);
    const Shot after = capture(w);
    save(after, "view1-focus-after-tab");
    expectSamples(after, "focus after Tab",
                  {{539 + 4, 506 + 20, kAccent, "start button without the mark"},
                   {685 + 2, 586 + 10, kAccent, "forum button's focus mark"}});
    PostMessageW(focusOf(w), WM_KEYDOWN, VK_TAB, 0);  // on round to the first control
    waitFor([&] { return GetDlgCtrlID(focusOf(w)) != 28; }, 3000);
}

// A double click on "Neu aufbauen" opens the rebuild form and nothing else: its second
// click, over the form's D6.1 box, does not tick it. A double click on the form's "Zurück"
// leads back to the list without the rescue question of the button under its left edge.
void doubleClicks(const Launch& l, HWND w) {
    // "Pokal", on a version the rebuild form takes (the list is in name order).
    for (int id = 50; id <= 53; ++id)
        if (controlText(w, id) == L"Pokal") command(w, id);
    Sleep(500);
    check(controlText(w, 21) == L"Neu aufbauen", "\"Pokal\" is selected");
    cursorAway();
    check(doubleClickAt(w, 524 + 74, 433 + 19), "double click on \"Neu aufbauen\"");
    check(waitFor([&] { return has(w, 90); }), "the rebuild form opens");
    Sleep(600);
    const Shot form = capture(w);
    save(form, "view2-after-double-click");
    expectSamples(form, "rebuild form after a double click", {{465 + 4, 437 + 9, kSlate, "D6.1 box unticked"}});
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 50); }), "Escape returns to the list");

    command(w, 50);  // the HD profile: its list has "Fenster-Rettung"
    check(waitFor([&] { return has(w, kRescue); }), "the HD profile offers the rescue");
    command(w, 20);
    check(waitFor([&] { return has(w, 18); }), "\"+ Neu\" opens the form");
    Sleep(300);
    check(doubleClickAt(w, 503 + 8, 511 + 23), "double click on the left edge of \"Zur\u00FCck\"");
    check(waitFor([&] { return has(w, 50); }), "the list returns");
    Sleep(800);
    check(windowOf(l.pi.dwProcessId, L"#32770") == nullptr, "and no rescue question follows");
    if (HWND box = windowOf(l.pi.dwProcessId, L"#32770")) PostMessageW(box, WM_COMMAND, IDNO, 0);
}

// A name that is taken, sent with a click on "Profil erstellen": after the refusal the focus
// is in the name field again, not on the button that was clicked.
void refusedName(const Launch& l, HWND w) {
    command(w, 20);
    check(waitFor([&] { return has(w, 18); }), "\"+ Neu\" opens the form");
    setText(w, 18, L"zweite saison");
    setText(w, 19, L"C:\\irgendwo");
    clickAt(w, 633 + 110, 511 + 23);
    check(l.box() == L"Dieser Profilname ist bereits vergeben.", "the taken name is refused");
    check(waitFor([&] { return GetDlgCtrlID(focusOf(w)) == 18; }, 3000), "the focus is back in the name field");
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 50); }), "Escape returns to the list");
}

// A digest of the world's reference table (data/reference_digests.tsv: key, tab, digest).
std::wstring worldDigest(const std::string& key) {
    const std::string table = readBytes(gBin + L"\\world\\data\\reference_digests.tsv");
    const std::size_t at = table.find("\n" + key + "\t");
    if (at == std::string::npos) return L"";
    const std::string digest = table.substr(at + key.size() + 2, 64);
    return std::wstring(digest.begin(), digest.end());
}

void profileViews(const DataFolderScene& scene) {
    CreateDirectoryW((scene.data() + L"\\Profile").c_str(), nullptr);
    const wchar_t* names[5] = {L"Aufstieg mit Werder Bremen 2027!", L"Zweite Saison", L"Pokal", L"Liga",
                               L"F\u00FCnfte \u201EKarriere\u201C"};
    for (int i = 0; i < 5; ++i) {
        const std::wstring folder = scene.data() + L"\\Profile\\RF-e2e-bild" + std::to_wstring(i + 1);
        CreateDirectoryW(folder.c_str(), nullptr);
        std::wstring text = profileText(names[i], i == 0);
        // The third is on the HD base's version, which the rebuild form takes: its version
        // and the world's reference digest of that shim.
        if (i == 2) {
            const std::size_t at = text.find(L"1.0.28.1");
            text.replace(at, 8 + 1 + 3 + 1 + 64, L"1.0.20 0.5 " + worldDigest("hd_1.0.20"));
        }
        writeUtf16(folder + L"\\profil.txt", text);
    }
    writeUtf16(scene.data() + L"\\Aktiv.txt", L"RF-e2e-bild1");
    serve("");
    Launch l(scene.installed(), L"");
    HWND w = l.window();
    if (w) keepOnTop(w);
    check(w && controlText(w, 50) == names[0], "the launcher lists the profiles");
    if (!w) return;
    check(checkDone(w) && controlText(w, 36) == L"1 neuer Stand  \u00BB", "the check finds the newer launcher");
    cursorAway();
    const Shot list =
        shoot(w, "view1-profiles",
              {{41 + 280, 257 + 51, kTeal, "selected profile fill"},
               {42, 280, kAccent, "selected profile bar"},
               {41 + 280, 315 + 51, kPage, "other profile fill"},
               {42, 340, kPanelBorder, "other profile bar"},
               {539 + 30, 506 + 25, kDark, "play triangle"},
               {539 + 300, 506 + 10, kAccent, "start button fill"},
               {359, 506, kSlate, "rescue button frame"},
               {432, 589, kAccent, "update label on accent: a newer launcher"},
               {295, 216, kSlate, "next page frame"},
               {381, 300, kGreen, "HD row bar of the profile"},
               {40, 450, kPanel, "list panel"}});
    // The long name ends in an ellipsis inside its button: the right margin of the text
    // rectangle keeps the selected fill, and the name's line is not wrapped below.
    check(runOf(list, 257 + 16, 41 + 284 - 11, 41 + 284, kTeal) == 11, "the long name stops before its margin");
    check(runOf(list, 257 + 50, 41 + 15, 41 + 270, kTeal) == 270 - 15, "and is not wrapped into a second line");
    focusMarkAfterTab(w, list);
    hoverAndPressed(w);

    command(w, 20);
    check(waitFor([&] { return has(w, 18); }), "\"+ Neu\" opens the new-profile form");
    shoot(w, "view2-new-profile",
          {{464 + 4, 251 + 7, kSlate, "HD box unchecked"},
           {464 + 9, 251 + 11, kWhite, "HD box inside"},
           {464 + 200, 322 + 2, kPanel, "check button fill"},
           {633, 511, kDark, "primary frame"},
           {503, 511, kSlate, "back button frame"},
           {40, 230, kPanel, "left panel"},
           {460, 230, kPanel, "right panel"}});
    if (HWND balancing = GetDlgItem(w, 14)) {
        RECT r{};
        GetWindowRect(balancing, &r);
        SetCursorPos(r.right - 3, r.bottom - 3);
        Sleep(500);
        expectSamples(capture(w), "check button under the cursor", {{464 + 200, 322 + 2, 0xD2E7DB, "hover fill"}});
        cursorAway();
    }
    command(w, 13);
    Sleep(300);
    command(w, 15);
    check(waitFor([&] { return has(w, 100) && has(w, 121); }), "\"\u00C4nderungen ausw\u00E4hlen\" opens the options");
    command(w, 100);
    Sleep(300);
    const Shot options =
        shoot(w, "view3-balancing",
              {{49, 211, kGreen, "first option checked"},
               {49, 236, kSlate, "second option unchecked"},
               {53, 240, kWhite, "second option box inside"},
               {741, 527, kDark, "\"Fertig\" frame"},
               {40, 500, kPanel, "panel"}});
    // Every one of the 22 options has its label: text in each row beside its box.
    for (int i = 0; i < 22; ++i) {
        const int x = 45 + 402 * (i / 11), y = 207 + 25 * (i % 11);
        const int n = textPixels(options, x + 30, y + 3, x + 391, y + 22, kPanel);
        if (n < 150) std::printf("  option %d: %d text pixels\n", i, n);
        check(n >= 150, ("the label of option " + std::to_string(i) + " is drawn").c_str());
    }
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 18); }), "Escape in the options returns to the form");
    Sleep(600);
    Shot form = capture(w);
    expectSamples(form, "view2 again", {{464 + 4, 251 + 7, kGreen, "the HD choice kept"}});
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 50) && !has(w, 18); }), "Escape in the form returns to the list");

    command(w, 22);
    check(waitFor([&] { return has(w, 18) && !has(w, 19); }), "\"Umbenennen\" opens the rename form");
    shoot(w, "view4-rename",
          {{40, 250, kPanel, "panel"}, {28, 230, kPanelBorder, "panel border"},
           {28 + 824 + 1, 300, kPanelShadow, "panel shadow"}, {633, 511, kDark, "primary frame"}});
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 50); }), "Escape leaves the rename form");

    command(w, 63);
    check(waitFor([&] { return has(w, 64); }), "\"Mods verwalten\" opens the module management");
    shoot(w, "view10-manage",
          {{509, 268, kSlate, "lock button frame"}, {512, 278, kNormalFill, "lock button fill"},
           {353, 279, kGreen, "HD box of the profile's HD, checked"}, {614, 466, kTeal, "workshop tab"},
           {40, 230, kPanel, "panel"}});
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 50); }), "Escape leaves the module management");

    command(w, 31);
    check(waitFor([&] { return has(w, 92); }), "the catalogue opens on HD with the profile's check");
    shoot(w, "view6-catalogue",
          {{41 + 200, 232 + 5, kTeal, "selected module row"},
           {41 + 1, 232 + 20, kAccent, "its accent bar"},
           {41 + 200, 290 + 5, kPanel, "other module row"},
           {363, 486, kSlate, "topic button frame"},
           {40, 480, kPanel, "rows panel"},
           {345, 470, kPanel, "module card"}});
    command(w, 42);
    check(waitFor([&] { return has(w, 84) && !has(w, 92); }), "the Bundesliga row shows its own buttons");
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 50); }), "Escape in the catalogue returns to the list, the launcher runs");

    command(w, 36);
    check(waitFor([&] { return has(w, 38); }), "the update label opens the updates view with \"Update \u2026\"");
    shoot(w, "view7-updates",
          {{27, 520, kSlate, "check button frame"}, {531, 520, kSlate, "update button frame"},
           {635, 520, kDark, "primary frame"}, {40, 480, kPanel, "panel"}});
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 0);
    check(waitFor([&] { return has(w, 50); }), "Escape leaves the updates view");
    refusedName(l, w);
    doubleClicks(l, w);
    l.closeAndExitCode(w);
}

// The busy view while the launcher download is held by the server at `percent`.
void busyView(const DataFolderScene& scene, int percent, const char* name) {
    const std::size_t size = readBytes(gUpdates + L"\\good.zip").size();
    // Progress is received * 92 / size while downloading: the first bytes that reach the
    // percentage, then one byte a second.
    const std::size_t first = percent == 0 ? 0 : (static_cast<std::size_t>(percent) * size + 91) / 92;
    serve(std::string(kZipRequest) + "\tstall\t1000\t" + std::to_string(first) + "\n");
    Launch l(scene.installed(), L"");
    HWND w = l.window();
    if (w) keepOnTop(w);
    if (!w || !checkDone(w)) {
        check(false, "the launcher for the busy view");
        return;
    }
    command(w, 36);
    waitFor([&] { return has(w, 38); });
    command(w, 38);
    check(waitFor([&] { return !has(w, 11); }), "\"Update \u2026\" starts the download behind the busy view");
    cursorAway();
    Sleep(1500);
    const int green = percent * 746 / 100;
    const Shot s = shoot(w, name,
                         {{40, 220, kPanel, "busy panel"},
                          {65, 245, kDark, "pitch edge"},
                          {68, 300, kGreen, "first pitch stripe"},
                          {30 + 820 + 1, 400, kPanelShadow, "panel shadow"}});
    check(runOf(s, 470, 66, 66 + 746, kGreen) == green, ("the bar is green for " + std::to_string(green) + " px").c_str());
    check(runOf(s, 470, 66 + green, 66 + 746, kPanelBorder) == 746 - green, "and panel border after that");
    check(l.exitCode(0) == 0xDEAD, "the launcher still runs");  // stopped when `l` ends
}

// The busy view at 100 %: a new profile made from the world's installation. Its job ends
// at 100 % and hands over to its completion, which reads the profile list again before it
// shows the profile view; an unreadable profile folder beside the new one is reported in a
// message box then, and behind that box the busy view stays at 100 % and keeps repainting.
// The box is moved off the client area for the picture, then answered.
void busyViewAtTheEnd(const DataFolderScene& scene) {
    serve("");
    Launch l(scene.installed(), L"");
    HWND w = l.window();
    if (w) keepOnTop(w);
    if (!w || !checkDone(w)) {
        check(false, "the launcher for the busy view at 100 %");
        return;
    }
    const std::wstring broken = scene.data() + L"\\Profile\\RF-e2e-unlesbar";
    CreateDirectoryW(broken.c_str(), nullptr);
    writeBytes(broken + L"\\profil.txt", "kein Profil");
    command(w, 20);
    check(waitFor([&] { return has(w, 18) && has(w, 19); }), "\"+ Neu\" opens the new-profile form");
    setText(w, 18, L"Saisonende");
    setText(w, 19, gBin + L"\\world\\installations\\gog");
    cursorAway();
    command(w, 11);
    HWND box = nullptr;
    check(waitFor([&] { return (box = windowOf(l.pi.dwProcessId, L"#32770")) != nullptr; }, 120000),
          "the finished job reports the unreadable profile");
    if (!box) return;
    check(!has(w, 11) && !has(w, 50), "while the busy view is still shown");
    RECT wr{}, br{};
    GetWindowRect(w, &wr);
    GetWindowRect(box, &br);
    SetWindowPos(box, nullptr, wr.left, wr.bottom + 4, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    const Shot s = shoot(w, "view5-busy-100",
                         {{40, 220, kPanel, "busy panel"},
                          {65, 245, kDark, "pitch edge"},
                          {68, 300, kGreen, "first pitch stripe"},
                          {30 + 820 + 1, 400, kPanelShadow, "panel shadow"}});
    check(runOf(s, 470, 66, 66 + 746, kGreen) == 746, "the bar is green for all 746 px");
    check(s.at(66 + 746, 470) == kPanel, "and ends there, on the panel");
    int teal = 0, dark = 0;
    for (int y = 348; y < 412; ++y)
        for (int x = 370; x < 790; ++x) teal += s.at(x, y) == kTeal;
    for (int y = 311; y < 343; ++y)
        for (int x = 370; x < 795; ++x) dark += s.at(x, y) == kDark;
    check(teal > 300 && dark > 50, "the percentage in teal and the step text in dark");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    check(waitFor([&] { return controlText(w, 11) == L"Spiel starten"; }), "after the box the profile view follows");
    l.closeAndExitCode(w);
}

}  // namespace

int main() {
    gBin = envPath("R3_BIN_DIR");
    gRoot = envPath("R3_NET_ROOT");
    if (gBin.empty() || gRoot.empty()) return 2;
    gUpdates = gBin + L"\\launcher-updates";
    gShots = shotsFolder(gBin);
    // The pointer goes back where it was: left at (2, 2) it lies at (-1, -1) in the client
    // area of a game window at the screen's corner, which a later game test reads as
    // cursor data never filled in.
    POINT pointer{};
    const bool hadPointer = GetCursorPos(&pointer) != 0;
    {
        DataFolderScene scene;
        setupView();
        CreateDirectoryW(scene.data().c_str(), nullptr);
        check(CopyFileW((gBin + L"\\Rasenko3-HD-Fan-Edition.exe").c_str(), scene.installed().c_str(), FALSE) != 0,
              "install the launcher into the data folder");
        serve("");
        emptyProfileView(scene);
        profileViews(scene);
        busyView(scene, 0, "view5-busy-0");
        busyView(scene, 50, "view5-busy-50");
        busyViewAtTheEnd(scene);
        killAll(L"Rasenko3-HD-Fan-Edition.exe");
    }
    if (hadPointer) SetCursorPos(pointer.x, pointer.y);
    std::printf("%d passed, %d failed\n", passes, failures);
    return failures == 0 ? 0 : 1;
}
