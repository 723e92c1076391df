#pragma once
// The game start and its repairs as the main window runs them (UI thread): the start
// command with the display repair, the game watch's end of game with the early-exit
// offer, the window-mode rescue profile and the display change. These ask the user and
// start jobs; the work itself is game_launch.h.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"

namespace launcher {

// The start command of view 1 and the completion of the display repair. Does nothing
// while a game runs: one launcher never runs two games.
void launchSelected(const Profile& p);

// Offers (and on "Ja" builds, as the job "Fensterprofil anlegen") the window-mode copy of
// `p`; `lead` goes before the question.
void offerRecovery(const Profile& p, TextView lead);

// The display change of the profile management view: the next mode after p's, confirmed,
// then the job "Anzeige ändern".
void changeDisplayMode(const Profile& p);

// True while a game started by this launcher runs.
bool gameRunning();

}  // namespace launcher
