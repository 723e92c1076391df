#pragma once
// What both stand-in games draw and how they open their window: the stand-in game
// rasenko3.exe (its "session" script) and the game logic R3Game.dll (its plan words) link
// this file, so the menu a test sees is the same whichever of them plays it.
#include <windows.h>

#include <cstdint>
#include <string>

namespace standin_scene {

// The renderer as a game reaches it: the export behind a name (null when missing), and
// where a call's unexpected result is reported.
struct renderer_calls {
    void* (*find)(const char* name);
    void (*expect)(bool ok, const char* what, std::uint32_t got, std::uint32_t want);
};

// The exports `draw_menu` calls, null-terminated; a caller that may lack some checks them
// first.
extern const char* const menu_exports[];

// The game's window: a visible 640 x 480 popup at the origin (class "Rasenko3StandIn"),
// as the game makes it before it sets up its screen. Null on failure.
HWND create_game_window();

// Parts of the game that see every message of its window (before the window's default
// handling), e.g. its user interface (ui_world). At most eight; false when full.
using message_observer = void (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
bool add_message_observer(message_observer observer);

// Dispatches the waiting window messages of this thread.
void pump_messages();

// Keeps the window thread running for `ms` milliseconds, messages dispatched.
void run_messages(DWORD ms);

// A menu screen as the game draws one onto the back buffer: an 8-bit colour-keyed sprite
// with its palette, a panel composed in a texture first, fills, lines, blits, a clipped
// bitmap and a blit over clipper rectangles. With `backdrop` the menu first fills the whole
// back buffer with its own colour; without, it is drawn over what the back buffer holds (a
// background). True when every call answered as it should.
bool draw_menu(const renderer_calls& r, bool backdrop);

// Where the menu puts things, in the 640 x 480 picture, for tests that look at it.
constexpr std::uint32_t menu_backdrop_color = 0xFF101820;
constexpr std::uint32_t menu_panel_color = 0xFF203040;
constexpr int menu_panel_left = 260, menu_panel_top = 200, menu_panel_width = 120, menu_panel_height = 80;
constexpr int menu_line_y = 440, menu_line_left = 20, menu_line_right = 620;
constexpr std::uint32_t menu_line_color = 0xFFE0C040;

// The game window's client area on the screen as a 24-bit bottom-up BMP file (what the
// player sees there: a capture of the screen, not of the window's own bitmap). Empty text
// on success, else what failed; `area` gets the captured rectangle in screen coordinates.
std::string capture_client(HWND window, const char* file, RECT& area);

// Visible windows above `window` that overlap its client area on the screen: a capture
// then shows them, not the game.
unsigned windows_covering(HWND window);

}  // namespace standin_scene
