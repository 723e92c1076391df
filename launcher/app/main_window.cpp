#include "launcher/app/main_window.h"

#include "launcher/app/app_state.h"
#include "launcher/app/commands.h"
#include "launcher/app/content_commands.h"
#include "launcher/app/jobs.h"
#include "launcher/app/message_box.h"
#include "launcher/base/require.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/startup_steps.h"
#include "launcher/app/update_status.h"
#include "launcher/app/view_paint.h"
#include "launcher/app/view_rules.h"

#include <windowsx.h>

#include <algorithm>

namespace launcher {
namespace {

// The off-screen picture of the client area, made at the first paint and kept while the
// window lives: every paint draws all of it, and making a bitmap of 880 x 622 costs about
// twice the copy into the window.
struct OffScreen {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
} g_offScreen;

void releaseOffScreen() {
    if (!g_offScreen.dc) return;
    SelectObject(g_offScreen.dc, g_offScreen.old);
    DeleteObject(g_offScreen.bitmap);
    DeleteDC(g_offScreen.dc);
    g_offScreen = {};
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC target = BeginPaint(hwnd, &ps);
    if (!g_offScreen.dc) {
        HDC dc = CreateCompatibleDC(target);
        HBITMAP bmp = dc ? CreateCompatibleBitmap(target, kClientWidth, kClientHeight) : nullptr;
        if (bmp) {
            g_offScreen = {dc, bmp, SelectObject(dc, bmp)};
        } else if (dc) {
            DeleteDC(dc);
        }
    }
    if (g_offScreen.dc) {
        paintClient(g_offScreen.dc);
        // One copy of the finished picture: the busy view repaints eight times a second and
        // must not flicker.
        BitBlt(target, 0, 0, kClientWidth, kClientHeight, g_offScreen.dc, 0, 0, SRCCOPY);
        ++app().windowCopies;
    }
    EndPaint(hwnd, &ps);
}

// The control under the pointer, or another window, or none.
HWND windowUnderPointer() {
    POINT pt;
    return GetCursorPos(&pt) ? WindowFromPoint(pt) : nullptr;
}

HWND createControl(const ControlSpec& c) {
    AppState& a = app();
    HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.id));
    HWND h = nullptr;
    if (c.multiline) {
        h = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", wide(c.text).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_READONLY |
                                ES_AUTOHSCROLL | ES_MULTILINE,
                            c.x, c.y, c.w, c.h, a.window, id, a.instance, nullptr);
        require(h != nullptr, u"Vorschau zu groß. Bitte den Mod aufteilen.");
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(a.uiFont), FALSE);
    } else if (c.edit) {
        h = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", wide(c.text).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, c.x, c.y, c.w, c.h, a.window, id,
                            a.instance, nullptr);
        require(h != nullptr, u"Bedienelement konnte nicht erstellt werden.");
        SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(a.uiFont), FALSE);
        SendMessageW(h, EM_LIMITTEXT, c.id == kFieldName ? 32 : 245, 0);
        SendMessageW(h, EM_SETMARGINS, EC_LEFTMARGIN, MAKELPARAM(7, 0));
    } else {
        h = CreateWindowExW(0, L"BUTTON", wide(c.text).c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, c.x,
                            c.y, c.w, c.h, a.window, id, a.instance, nullptr);
        require(h != nullptr, u"Bedienelement konnte nicht erstellt werden.");
    }
    a.controls.push_back(h);
    return h;
}

void createViewControls(int view) {
    AppState& a = app();
    ViewInputs in;
    in.installed = a.installed;
    in.profiles = &a.profiles.profiles;
    in.selected = a.profiles.selected;
    in.gameRunning = a.gameProcess != nullptr;
    in.updateLabel = updateStatusText();  // also decides whether a launcher update is offered
    in.form = &a.form;
    in.checkRunning = a.updateThread.joinable();
    in.updateOffered = a.updateOffered;
    in.catalogueRow = a.catalogueRow;
    in.catalogueFrom = a.catalogueFrom;
    for (const ControlSpec& c : viewControls(view, in)) createControl(c);
}

void onTimer(HWND hwnd) {
    AppState& a = app();
    HWND under = windowUnderPointer();
    if (under != a.lastHover) {
        if (a.lastHover && IsChild(hwnd, a.lastHover)) InvalidateRect(a.lastHover, nullptr, FALSE);
        if (under && IsChild(hwnd, under)) InvalidateRect(under, nullptr, FALSE);
        a.lastHover = under;
    }
    if (a.view == kViewBusy) InvalidateRect(hwnd, nullptr, FALSE);
    if (a.gameProcess && WaitForSingleObject(a.gameProcess, 0) == WAIT_OBJECT_0) finishGame();
}

// Gives the keyboard focus to `target`, a control of the view or the window itself. While a
// modal box or dialog owns the input (the window is disabled) the focus is only kept for
// the moment the window is active again: taking it now would pull it from the box.
void giveFocus(HWND target, bool selectAll = false) {
    AppState& a = app();
    if (!target) return;
    if (!IsWindowEnabled(a.window)) {
        a.focusBeforeLeaving = target == a.window ? nullptr : target;
        return;
    }
    SetFocus(target);
    if (selectAll) SendMessageW(target, EM_SETSEL, 0, -1);
}

// The focus every view starts with: the name field of the forms, the main button elsewhere,
// the window itself in the busy view.
void focusViewDefault() {
    AppState& a = app();
    const int view = a.view;
    if (view == kViewBusy) return giveFocus(a.window);
    if (view == kViewNewProfile || view == kViewRename || view == kViewWorkshop)
        if (HWND field = GetDlgItem(a.window, kFieldName)) return giveFocus(field, true);
    giveFocus(GetDlgItem(a.window, kCommandPrimary));
}

// The window is no dialog, so nothing keeps its focus while another window is active: a
// message box, a file dialog or another program would leave it on the main window, where
// typing goes nowhere and Enter presses an unmarked main button. Like a dialog, the window
// keeps the control that had the focus and gives it back when it is active again; a control
// that went with its view meanwhile leaves the focus to the view's own.
void onActivate(HWND hwnd, WPARAM wp) {
    AppState& a = app();
    if (LOWORD(wp) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) a.focusBeforeLeaving = focus;
        return;
    }
    if (IsIconic(hwnd)) return;
    HWND kept = a.focusBeforeLeaving;
    a.focusBeforeLeaving = nullptr;
    if (kept && IsChild(hwnd, kept) && IsWindowVisible(kept)) SetFocus(kept);
    else focusViewDefault();
}

void onUpdateCheckDone() {
    AppState& a = app();
    if (a.updateThread.joinable()) a.updateThread.join();
    finishUpdateCheck();
    // The updates view shows the check's outcome in its buttons.
    if (a.view == kViewUpdates && IsWindowEnabled(a.window)) buildView(kViewUpdates);
    Text pending = std::move(a.pendingHdCheck);
    a.pendingHdCheck.clear();
    const Profile* p = selectedProfile();
    if (!pending.empty() && a.view == kViewProfiles && IsWindowEnabled(a.window) && !a.gameProcess && p &&
        p->folder == pending)
        checkPendingHdFiles(pending);
    // A new feed may bring a newer HD state for the selected profile.
    startHdSyncIfDue();
}

LRESULT handle(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    AppState& a = app();
    switch (msg) {
    case WM_DESTROY:
        KillTimer(hwnd, kTimerId);
        releaseOffScreen();
        releaseKeptFonts();
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        if (a.gameProcess) ShowWindow(hwnd, SW_MINIMIZE);
        else if (a.view != kViewBusy) DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_ACTIVATE:
        onActivate(hwnd, wp);
        return 0;
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_DRAWITEM: {
        const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (d && d->CtlType == ODT_BUTTON) {
            drawOwnerButton(*d);
            return TRUE;
        }
        break;
    }
    case WM_COMMAND:
        if (wp <= 0xFFFF) dispatchCommand(static_cast<int>(wp));
        // An edit field gained or lost the focus: the main button shows whether Enter
        // presses it.
        else if (HIWORD(wp) == EN_SETFOCUS || HIWORD(wp) == EN_KILLFOCUS)
            if (HWND primary = GetDlgItem(hwnd, kCommandPrimary)) InvalidateRect(primary, nullptr, FALSE);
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
    // The same view built again (a box ticked, a command answered by a message) keeps the
    // focus on the control of the same id: with the keyboard the player stays where he was.
    int keptId = 0;
    if (view == a.view && view != kViewBusy) {
        HWND focus = IsWindowEnabled(a.window) ? GetFocus() : a.focusBeforeLeaving;
        if (focus && IsChild(a.window, focus)) keptId = GetDlgCtrlID(focus);
    }
    for (HWND c : a.controls) DestroyWindow(c);
    a.controls.clear();
    a.view = view;
    createViewControls(view);
    // The buttons are drawn hovered by this reading and the timer's later ones: asking for
    // the pointer costs a round trip to the display (about 0.1 ms under Wine), too much for
    // every button of every paint.
    a.lastHover = windowUnderPointer();
    ++a.viewSerial;
    a.focusBeforeLeaving = nullptr;
    if (HWND kept = keptId ? GetDlgItem(a.window, keptId) : nullptr) giveFocus(kept);
    else focusViewDefault();
    RedrawWindow(a.window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

bool dropsStalePress(const MSG& m) {
    AppState& a = app();
    if ((m.message != WM_LBUTTONDOWN && m.message != WM_LBUTTONDBLCLK) || !a.window || !IsChild(a.window, m.hwnd))
        return false;
    POINT pt{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    MapWindowPoints(m.hwnd, nullptr, &pt, 1);
    const ButtonPress press{static_cast<unsigned>(m.time), static_cast<int>(pt.x), static_cast<int>(pt.y), a.viewSerial,
                            a.view, GetDlgCtrlID(m.hwnd)};
    const bool stale = a.lastPress && staleSecondPress(*a.lastPress, press, GetDoubleClickTime(),
                                                       GetSystemMetrics(SM_CXDOUBLECLK), GetSystemMetrics(SM_CYDOUBLECLK));
    if (stale) {
        // A quick third click belongs to the same gesture: it is measured from this one.
        a.lastPress->time = press.time;
        a.lastPress->x = press.x;
        a.lastPress->y = press.y;
    } else {
        a.lastPress = press;
    }
    return stale;
}

int runMessageLoop() {
    AppState& a = app();
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        // The second click of a double click whose first one replaced the view was meant for
        // the old view's button; the new view's control under the pointer never sees it.
        if (dropsStalePress(m)) continue;
        if (m.message == WM_KEYDOWN && a.window) {
            HWND focus = GetFocus();
            int focusId = focus && focus != a.window ? GetDlgCtrlID(focus) : 0;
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
