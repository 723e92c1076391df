/*
 * Draws the launcher's window, creates its buttons and turns its messages into calls to the rest
 * of the program. Input runs from runMessageLoop through windowProc to handle, which passes button
 * and key commands to dispatchCommand. buildView swaps the views: it replaces the buttons in
 * app().controls, sets app().view and asks for a repaint, which paint answers from that state. A
 * finished job arrives as the message WM_APP, while the timer polls progress, hover and the game
 * process. The window class must be registered before createMainWindow, and buildView needs the
 * window stored there.
 */
#include "launcher/app/main_window.h"

#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/jobs.h"
#include "launcher/app/message_box.h"
#include "launcher/app/require.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/startup_steps.h"
#include "launcher/app/update_status.h"

#include <windowsx.h>

#include <algorithm>

namespace launcher {
namespace {

// Takes 0xRRGGBB and returns the COLORREF, whose red is in the lowest byte: 0xFFBF29 becomes
// RGB(255, 191, 41), that is 0x0029BFFF.
constexpr COLORREF rgb(unsigned v) { return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF); }
constexpr COLORREF kPage = rgb(0xE7EDE6), kAccent = rgb(0xFFBF29), kDark = rgb(0x053037), kTeal = rgb(0x035656),
                   kGreen = rgb(0x006C61), kSlate = rgb(0x405E60), kPanel = rgb(0xFDFCF2), kPanelBorder = rgb(0xB3C5BA),
                   kPanelShadow = rgb(0xCCD6CA), kFooterText = rgb(0xCAE1D4), kWhite = rgb(0xFFFFFF);


// The position in the table is the view number, so a new view needs its title at the matching
// place and the limit 12 raised. Numbers outside 0 to 11 give an empty title.
const char16_t* viewTitle(int view) {
    static const char16_t* titles[] = {u"INSTALLATION",   u"SPIELSTART",   u"NEUES PROFIL",    u"BALANCING",
                                       u"PROFILNAME",     u"VORBEREITUNG", u"MOD-KATALOG",     u"GITHUB-UPDATES",
                                       u"MOD-WERKSTATT",  u"VORSCHAU",     u"MOD-VERWALTUNG",  u"FEHLER-PATCH   /   FXP"};
    return view >= 0 && view < 12 ? titles[view] : u"";
}

void fillRect(HDC dc, int x, int y, int w, int h, COLORREF c) {
    RECT r{x, y, x + w, y + h};
    SetDCBrushColor(dc, c);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

enum class Align { Left, Centre, Right };

void drawText(HDC dc, int x, int y, int w, int h, TextView text, int size, COLORREF colour, bool bold,
              Align align = Align::Left, bool italic = false) {
    if (w <= 0) return;
    // The minus sign makes `size` the character height in pixels; a positive value would mean the
    // cell height, and the text would come out smaller.
    HFONT font = CreateFontW(-size, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT r{x, y, x + w, y + h};
    UINT flags = (align == Align::Left ? DT_LEFT : align == Align::Centre ? DT_CENTER : DT_RIGHT) | DT_END_ELLIPSIS |
                 DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    std::wstring t = wide(text);
    DrawTextW(dc, t.c_str(), static_cast<int>(t.size()), &r, flags);
    SelectObject(dc, old);
    DeleteObject(font);
}

void drawPanel(HDC dc, int x, int y, int w, int h) {
    fillRect(dc, x + 2, y + 3, w, h, kPanelShadow);
    fillRect(dc, x, y, w, h, kPanelBorder);
    fillRect(dc, x + 1, y + 1, w - 2, h - 2, kPanel);
}

void drawPitch(HDC dc, int x, int y, int w, int h) {
    fillRect(dc, x, y, w, h, kDark);
    // The stripe edges come from a running sum divided by 8, so rounding errors do not add up.
    // With w = 276 the sum grows by 270 each time: the first edges lie at 0, 33, 67, 101 and 135,
    // the stripes are 33 or 34 wide and the last one ends at exactly 270.
    int e = 0;
    for (int k = 0; k < 8; ++k) {
        int from = x + 3 + e / 8;
        e += w - 6;
        int to = x + 3 + e / 8;
        fillRect(dc, from, y + 3, to - from, h - 6, k % 2 ? kTeal : kGreen);
    }
    HPEN pen = CreatePen(PS_SOLID, 2, rgb(0x82C0A1));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    int cy = y + h / 2, cx = x + w / 2;
    Rectangle(dc, x + 15, y + 14, x + w - 15, y + h - 14);
    Rectangle(dc, x + 15, cy - 44, x + 48, cy + 44);
    Rectangle(dc, x + w - 48, cy - 44, x + w - 15, cy + 44);
    MoveToEx(dc, cx, y + 14, nullptr);
    LineTo(dc, cx, y + h - 14);
    Ellipse(dc, cx - 32, cy - 32, cx + 32, cy + 32);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

void drawBusyView(HDC dc) {
    AppState& a = app();
    int m = std::clamp(a.progress.load(), 0, 100);
    drawPanel(dc, 30, 212, 820, 341);
    drawPitch(dc, 64, 244, 276, 184);
    drawText(dc, 369, 256, 420, 48, a.jobCaption, 29, kTeal, true);
    // The step texts of the individual job kinds come with those jobs; this is the
    // general sequence of a profile build.
    const char16_t* step = m < 6 ? u"Originaldateien und Paket prüfen"
                           : m < 51 ? u"Spielordner kopieren"
                           : m < 97 ? u"Profil nach deiner Auswahl einrichten"
                                    : u"Profil prüfen";
    if (a.returnView == kViewSetup) step = u"Programmpaket prüfen und kopieren";
    drawText(dc, 370, 311, 425, 32, step, 18, kDark, false);
    drawText(dc, 370, 348, 420, 64, decimal(static_cast<unsigned>(m)) + u" %", 44, kTeal, true);
    fillRect(dc, 66, 463, 746, 20, kPanelBorder);
    // At 50 % the bar is 50 * 746 / 100 = 373 pixels wide; dividing first would give 0 for every
    // value below 100.
    fillRect(dc, 66, 463, m * 746 / 100, 20, kGreen);
    drawText(dc, 66, 493, 750, 30, u"Der Originalordner bleibt unverändert.", 16, kSlate, false);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(hwnd, &ps);
    // Everything is drawn into a memory bitmap and copied once at the end. With WM_ERASEBKGND
    // answered by 1 there is no visible erase between frames, which matters while the busy view
    // repaints on every timer tick.
    HDC dc = CreateCompatibleDC(target);
    HBITMAP bmp = CreateCompatibleBitmap(target, kClientWidth, kClientHeight);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    AppState& a = app();

    fillRect(dc, 0, 0, kClientWidth, kClientHeight, kPage);
    // A banner of any other size, an empty one included, is skipped and leaves the page colour;
    // StretchDIBits would read a shorter buffer past its end.
    if (a.banner.bgra.size() == std::size_t{kBannerWidth} * kBannerHeight * 4) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = kBannerWidth;
        bi.bmiHeader.biHeight = -static_cast<LONG>(kBannerHeight);  // top-down
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, 0, 0, 880, 148, 0, 0, kBannerWidth, kBannerHeight, a.banner.bgra.data(), &bi, DIB_RGB_COLORS,
                      SRCCOPY);
    }
    fillRect(dc, 0, 148, 880, 4, kAccent);
    fillRect(dc, 0, 152, 880, 35, kDark);
    drawText(dc, 28, 152, 340, 35, viewTitle(a.view), 15, kAccent, true);
    drawText(dc, 345, 152, 507, 35, u"Inoffizielles, nicht kommerzielles Fanprojekt", 15, kWhite, false, Align::Right);
    fillRect(dc, 0, 583, 880, 39, kDark);
    drawText(dc, 26, 583, 620, 39,
             Text(u"RASENKO-FREUNDE    /    FAN EDITION    •    LAUNCHER  ") + updates::ownLauncherVersion(), 13, kFooterText, true);
    if (a.view == kViewBusy) drawBusyView(dc);

    BitBlt(target, 0, 0, kClientWidth, kClientHeight, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBmp);
    DeleteObject(bmp);
    DeleteDC(dc);
    EndPaint(hwnd, &ps);
}

bool hovered(HWND control) {
    POINT pt;
    return GetCursorPos(&pt) && WindowFromPoint(pt) == control;
}

void drawButton(const DRAWITEMSTRUCT& d) {
    HDC dc = d.hDC;
    const int w = d.rcItem.right - d.rcItem.left, h = d.rcItem.bottom - d.rcItem.top;
    const bool primary = d.CtlID == kCommandPrimary;
    const bool pressed = (d.itemState & ODS_SELECTED) != 0;
    const bool hover = hovered(d.hwndItem);
    fillRect(dc, 0, 0, w, h, primary ? kDark : kSlate);
    COLORREF fill = primary ? (pressed ? rgb(0xF6A409) : hover ? rgb(0xFFD749) : kAccent)
                            : (pressed ? kPanelBorder : hover ? rgb(0xD5EADE) : rgb(0xF8FAF2));
    // One pixel of the dark ground stays visible at the top and the sides and two at the bottom (1
    // + h - 3 = h - 2), which gives the button its lower edge.
    fillRect(dc, 1, 1, w - 2, h - 3, fill);
    fillRect(dc, 2, 2, w - 4, 2, primary ? rgb(0xFFE679) : kWhite);
    wchar_t label[256] = {};
    GetWindowTextW(d.hwndItem, label, 256);
    int shift = pressed ? 1 : 0;
    drawText(dc, 4, shift, w - 8, h, fromWide(label), primary ? 20 : 15, kDark, true, Align::Centre, primary);
}

HWND createControl(TextView text, int id, int x, int y, int w, int h) {
    AppState& a = app();
    // The menu parameter of a child window carries its id; it comes back in WM_COMMAND and lets
    // buildView find the primary button.
    HWND c = CreateWindowExW(0, L"BUTTON", wide(text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, x, y,
                             w, h, a.window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), a.instance, nullptr);
    require(c != nullptr, u"Bedienelement konnte nicht erstellt werden.");
    a.controls.push_back(c);
    return c;
}

void createViewControls(int view) {
    AppState& a = app();
    if (view == kViewSetup) {
        createControl(u"Schließen", kCommandBack, 452, 512, 133, 47);
        createControl(a.installed ? u"Öffnen / aktualisieren" : u"Jetzt installieren", kCommandPrimary, 597, 512, 257, 47);
    } else if (view == kViewProfiles) {
        const Profile* p = selectedProfile();
        if (!p) {
            createControl(u"Schließen", kCommandBack, 452, 512, 133, 47);
            createControl(u"Erstes Profil anlegen", kCommandPrimary, 597, 512, 257, 47);
            createControl(u"Papierkorb", kCommandTrash, 28, 512, 167, 47);
            return;
        }
        createControl(updateStatusText(), kCommandUpdateStatus, 430, 587, 240, 31);
        createControl(u"Löschen", kCommandDelete, 114, 500, 92, 38);
        createControl(u"Papierkorb", kCommandTrash, 211, 500, 118, 38);
        if (p->hdMode && !p->d61) {
            createControl(u"Fenster-Rettung", kCommandRescue, 359, 506, 171, 50);
            createControl(u"Spiel starten", kCommandPrimary, 539, 506, 315, 50);
        } else {
            createControl(u"Spiel starten", kCommandPrimary, 359, 506, 495, 50);
        }
    }
}

void onTimer(HWND hwnd) {
    AppState& a = app();
    POINT pt;
    HWND under = GetCursorPos(&pt) ? WindowFromPoint(pt) : nullptr;
    // drawButton looks up the cursor itself, but only when asked to paint, so a change of the
    // window under the cursor redraws the button left and the one entered. IsChild filters out
    // foreign windows and the main window itself.
    if (under != a.lastHover) {
        if (a.lastHover && IsChild(hwnd, a.lastHover)) InvalidateRect(a.lastHover, nullptr, FALSE);
        if (under && IsChild(hwnd, under)) InvalidateRect(under, nullptr, FALSE);
        a.lastHover = under;
    }
    if (a.view == kViewBusy) InvalidateRect(hwnd, nullptr, FALSE);
    // A zero timeout only asks whether the process has ended. finishGame clears the handle once it
    // accepts the end, so later ticks do not call it again.
    if (a.gameProcess && WaitForSingleObject(a.gameProcess, 0) == WAIT_OBJECT_0) finishGame();
}

void onUpdateCheckDone() {
    AppState& a = app();
    // Joined first, so the thread no longer runs while its result is taken over, and joinable(),
    // which manage asks, turns false.
    if (a.updateThread.joinable()) a.updateThread.join();
    finishUpdateCheck();
    // Taken out before the test, so a request is used at most once: if the user has moved on, a
    // message box has disabled the window or a game runs, it lapses.
    Text pending = std::move(a.pendingHdCheck);
    a.pendingHdCheck.clear();
    const Profile* p = selectedProfile();
    if (!pending.empty() && a.view == kViewProfiles && IsWindowEnabled(a.window) && !a.gameProcess && p &&
        p->folder == pending)
        checkPendingHdFiles(pending);
}

LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    AppState& a = app();
    switch (msg) {
    case WM_DESTROY:
        KillTimer(hwnd, kTimerId);
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        // While a game runs, closing only minimises the window, so the game watch goes on; the
        // busy view ignores closing, and the job can finish.
        if (a.gameProcess) ShowWindow(hwnd, SW_MINIMIZE);
        else if (a.view != kViewBusy) DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (d && d->CtlType == ODT_BUTTON) {
            drawButton(*d);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        // The high word holds the notification code. Only 0, a click, passes, and so do the key
        // commands, which runMessageLoop sends without one; 0x10015 would be dropped.
        if (wp <= 0xFFFF) dispatchCommand(static_cast<int>(wp));
        return 0;
    case WM_TIMER:
        if (wp == kTimerId) onTimer(hwnd);
        return 0;
    case WM_APP:
        finishJob();
        return 0;
    case WM_APP + 1:
        onUpdateCheckDone();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Nothing may escape into the system's message dispatch: a step that fails shows its
    // text and the launcher keeps running.
    try {
        return handle(hwnd, msg, wp, lp);
    } catch (const Failure& f) {
        showMessage(f.text);
    } catch (...) {
        showMessage(u"Zugriff fehlgeschlagen. Bitte Spielordner und Schreibrechte prüfen.");
    }
    return 0;
}

}  // namespace

void registerMainWindowClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = 0;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kWindowClass;
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, kWindowClass, &existing)) return;
    require(RegisterClassExW(&wc) != 0, u"Fenster konnte nicht geöffnet werden.");
}

HWND createMainWindow() {
    AppState& a = app();
    RECT r{0, 0, kClientWidth, kClientHeight};
    // Grows the rectangle by frame and caption, so the client area comes out at kClientWidth x
    // kClientHeight, the size paint draws and copies.
    AdjustWindowRect(&r, kWindowStyle, FALSE);
    Point pos = windowPosition(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    HWND hwnd = CreateWindowExW(0, kWindowClass, wide(windowTitle(a.launcherMode)).c_str(), kWindowStyle, pos.x, pos.y,
                                r.right - r.left, r.bottom - r.top, nullptr, nullptr, a.instance, nullptr);
    require(hwnd != nullptr, u"Fenster konnte nicht geöffnet werden.");
    a.window = hwnd;
    return hwnd;
}

void buildView(int view) {
    AppState& a = app();
    for (HWND c : a.controls) DestroyWindow(c);
    a.controls.clear();
    // The old buttons are gone; a kept handle would point at nothing or at a later window given
    // the same value.
    a.lastHover = nullptr;
    a.view = view;
    createViewControls(view);
    if (view == kViewBusy) {
        // No buttons are created for the busy view, so the window itself takes the focus, which
        // runMessageLoop reads as focus id 0.
        SetFocus(a.window);
    } else if (HWND primary = GetDlgItem(a.window, kCommandPrimary)) {
        SetFocus(primary);
    }
    RedrawWindow(a.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

int runMessageLoop() {
    AppState& a = app();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        if (m.message == WM_KEYDOWN && a.window) {
            HWND focus = GetFocus();
            int focusId = focus && focus != a.window ? GetDlgCtrlID(focus) : 0;
            // Asked before IsDialogMessageW, which would otherwise turn Enter and Escape into its
            // own default commands. SendMessageW goes through windowProc, so a failure in the
            // command shows its text there.
            if (auto command = keyCommand(static_cast<unsigned>(m.wParam), focusId)) {
                SendMessageW(a.window, WM_COMMAND, static_cast<WPARAM>(*command), 0);
                continue;
            }
        }
        if (a.window && IsDialogMessageW(a.window, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    return static_cast<int>(m.wParam);
}

}  // namespace launcher
