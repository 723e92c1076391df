#pragma once
// The rules of the window's D6.1 commands over texts and records: which profiles count as
// D6.1 profiles, the refusals and questions of the commands, their jobs' titles and the
// name of a new test profile.
#include "launcher/base/text.h"
#include "launcher/profiles/profile.h"

#include <vector>

namespace launcher {

// A D6.1 profile: flagged, or its program is the one of a D6.1 profile without the flag.
bool isD61Profile(const Profile& p);

inline constexpr char16_t kD61NeedsProfile[] = u"Bitte im Vereinsheim ein Profil auswählen und das Spiel beenden.";
inline constexpr char16_t kD61NoSaves[] = u"Bitte ein neues Profil ohne Spielstände anlegen.";
inline constexpr char16_t kD61Question[] =
    u"Bitte anschließend R3_25-26.exe oder kom1.bmp aus dem RF-Bandenordner wählen. Die EXE wird nur als Archiv "
    u"gelesen.\n\nD6.1 von GitHub für eine neue Karriere vormerken? HD, Balancing und FXP bleiben wie gewählt. Nur "
    u"Deutschland ohne Nebenländer auswählen.";
inline constexpr char16_t kD61ImportJob[] = u"Bundesliga D6.1 importieren";
inline constexpr char16_t kD61ProfileCheckJob[] = u"D6.1 prüfen";
inline constexpr char16_t kD61FileCheckJob[] = u"Bundesliga D6.1 prüfen";

// "Neue D6.1-Kopie von „" + name + "“ ohne Spielstände erstellen?"
Text d61CopyQuestion(TextView sourceName);

// "Bundesliga D6.1 (Test)", or when a listed profile has that name in any letter case,
// "Bundesliga D6.1 (Test) " + the smallest free n >= 2.
Text d61TestProfileName(const std::vector<Profile>& listed);

}  // namespace launcher
