#pragma once
// The main window's picture as the user sees it, composed off-screen in this process: the
// client area as WM_PAINT draws it, each owner-drawn button as WM_DRAWITEM draws it at its
// place, each edit field printed by itself. Nothing is read back from the screen, so the
// picture does not depend on what else the display shows.
#include "launcher/app/app_state.h"
#include "launcher/app/main_window.h"
#include "launcher/app/startup_rules.h"
#include "launcher/app/view_paint.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace r3test {

struct Picture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* pixels = nullptr;  // 0x00RRGGBB, top row first
    Picture() {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = launcher::kClientWidth;
        bi.bmiHeader.biHeight = -launcher::kClientHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
        pixels = static_cast<std::uint32_t*>(bits);
    }
    ~Picture() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    std::uint32_t at(int x, int y) const {
        GdiFlush();
        return pixels[y * launcher::kClientWidth + x] & 0xFFFFFF;
    }
};

// Composes the current view into `p`.
inline void compose(Picture& p) {
    using namespace launcher;
    paintClient(p.dc);
    for (HWND c : app().controls) {
        RECT r{};
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, app().window, reinterpret_cast<POINT*>(&r), 2);
        wchar_t cls[16] = {};
        GetClassNameW(c, cls, 16);
        POINT oldOrigin{};
        SetViewportOrgEx(p.dc, r.left, r.top, &oldOrigin);
        HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom);
        SelectClipRgn(p.dc, clip);
        if (std::wstring(cls) == L"Button") {
            DRAWITEMSTRUCT d{};
            d.CtlType = ODT_BUTTON;
            d.CtlID = static_cast<UINT>(GetDlgCtrlID(c));
            d.itemAction = ODA_DRAWENTIRE;
            d.hwndItem = c;
            d.hDC = p.dc;
            d.rcItem = RECT{0, 0, r.right - r.left, r.bottom - r.top};
            drawOwnerButton(d);
        } else {
            SendMessageW(c, WM_PRINT, reinterpret_cast<WPARAM>(p.dc), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
        }
        SelectClipRgn(p.dc, nullptr);
        DeleteObject(clip);
        SetViewportOrgEx(p.dc, oldOrigin.x, oldOrigin.y, nullptr);
    }
}

}  // namespace r3test
