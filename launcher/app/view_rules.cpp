/*
 * Turns a view number plus the caller's profile list and form state into plain control records,
 * labels and titles, without touching a window. viewControls picks the builder for the view, and
 * each builder appends its controls to one vector, whose order is the creation order. The rest are
 * rules over the same records: page arithmetic shared by drawing the profile buttons and by
 * reading a click on them, form drafts, name checks and status lines. Apart from constant tables
 * the code holds no state, so results depend on the arguments and on the build data read for the
 * forum texts. Coordinates are fixed numbers that fit together by hand, so a moved control has to
 * be checked against its neighbours.
 */
#include "launcher/app/view_rules.h"

#include "launcher/app/d61_rules.h"
#include "builddata/build_data.h"
#include "launcher/base/name_case.h"
#include "launcher/base/require.h"
#include "launcher/content/balancing_options.h"
#include "launcher/install/game_config.h"

#include <algorithm>
#include <cstdlib>

namespace launcher {
namespace {

// The index is the module number that catalogueView, catalogueOffersOptions, catalogueVersionText
// and moduleStatusText test for, and buttons 40 to 43 are numbered from it. Reordering the rows
// means changing all of them together.
const ModuleRow kRows[4] = {
    {u"HD-Grafik", u"Fan Edition", u"1.0.20", u"GOG und RF/CD 1.40",
     {u"Überarbeitete Menüs, Porträts und Spielgrafiken.", u"F10 für Spielerkarten, F11 für Vollbild.",
      u"HD-Check prüft Auflösung und Schriften im Profil."},
     7324},
    {u"Balancing", u"Fan Edition", u"0.5", u"GOG und RF/CD 1.40",
     {u"22 Optionen für Kader, Verträge, Nachwuchs und mehr.", u"Benötigte Optionen werden automatisch mitgewählt.",
      u"Acht Amateurplätze erfordern den internen Amateurkader."},
     7310},
    {u"Bundesliga", u"Deutschland 2026/27", u"D6.1", u"GOG 1.40  ·  einzeln oder mit HD, Balancing und FXP 1.50",
     {u"GitHub-Modul für 3. Liga und Regionalligen Nord/Süd.", u"RF-Rohfile 2026/27 und Banden aus R3_25-26.exe.",
      u"Eigene Karriere · nur Deutschland · freie Mod-Auswahl."},
     0},
    {u"Fehler-Patch", u"FXP und sein Bruder", u"1.50", u"GOG und RF/CD 1.40  ·  Community-Mod",
     {u"Korrekturen für Jugendspieler mit Häuschen, Geldanlagen", u"und den Co-Trainer. Vier zusätzliche Optionen.",
      u"Die Grafikdatei ddraw.dll bleibt unverändert."},
     7362},
};

// The flags alone decide whether FXP counts as present. fxpVersion may hold text or be empty
// without affecting this, so callers test the flags before they look at the version.
bool fxpInstalled(const Profile& p) { return p.fxpFlags != 0; }

using Controls = std::vector<ControlSpec>;

// Makes a control with both edit and multiline off. How it looks and what it does is left to
// whoever reads the id, since toggles, module rows and buttons are all added this way.
void add(Controls& c, TextView text, int id, int x, int y, int w, int h) {
    c.push_back(ControlSpec{Text(text), id, x, y, w, h, false, false});
}
void addEdit(Controls& c, TextView text, int id, int x, int y, int w, int h) {
    c.push_back(ControlSpec{Text(text), id, x, y, w, h, true, false});
}

// Rows get ids 40 to 43 from top to bottom, `step` pixels apart. With y0 = 290, step = 33 and h =
// 30 the last row starts at 389 and ends at 419, just above the buttons at 433 in the profile
// view.
void moduleTitles(Controls& c, int x, int y0, int step, int w, int h) {
    for (int k = 0; k < 4; ++k) add(c, moduleRow(k).title, 40 + k, x, y0 + step * k, w, h);
}

// The count is typed into the label, so it has to be changed by hand when kCatalogueRows changes.
const Text kCatalogue = u"Mod-Katalog   (4)   »";

// Ids 10 and 11 recur in nearly every view with another label and meaning, so a command handler
// must know the view as well as the id.
void setupView(Controls& c, const ViewInputs& in) {
    add(c, kCatalogue, 31, 198, 155, 167, 29);
    moduleTitles(c, 325, 327, 31, 507, 29);
    if (!in.installed) add(c, u"Desktopverknüpfung anlegen", 29, 28, 515, 331, 40);
    add(c, u"Schließen", 10, 452, 512, 133, 47);
    add(c, in.installed ? u"Öffnen / aktualisieren" : u"Jetzt installieren", 11, 597, 512, 257, 47);
}

void profilesView(Controls& c, const ViewInputs& in) {
    const std::vector<Profile> none;
    const std::vector<Profile>& list = in.profiles ? *in.profiles : none;
    // An index past the end is treated like an empty list: the view then offers creating a first
    // profile, and `list[in.selected]` below is reached only with a valid index.
    if (list.empty() || in.selected >= list.size()) {
        add(c, kCatalogue, 31, 198, 155, 167, 29);
        moduleTitles(c, 325, 327, 31, 507, 29);
        add(c, u"Papierkorb", 89, 28, 512, 167, 47);
        add(c, u"Schließen", 10, 452, 512, 133, 47);
        add(c, u"Erstes Profil anlegen", 11, 597, 512, 257, 47);
        return;
    }
    const Profile& p = list[in.selected];
    add(c, in.updateLabel, 36, 430, 587, 240, 31);
    add(c, kCatalogue, 31, 198, 155, 167, 29);
    add(c, u"Mods verwalten  »", 63, 375, 155, 164, 29);
    // Button ids count from the start of the page, not of the list. With 6 profiles and index 5
    // selected, the page starts at 4, and buttons 50 and 51 stand for profiles 4 and 5.
    // buttonSelection reverses this, so both must use pageStart.
    const std::size_t first = pageStart(in.selected);
    for (std::size_t k = 0; k < kProfilesPerPage && first + k < list.size(); ++k)
        add(c, list[first + k].name, 50 + static_cast<int>(k), 41, 257 + 58 * static_cast<int>(k), 284, 53);
    // Each arrow exists only if its page does. With 5 profiles the first page shows only the right
    // arrow, and the second page, starting at 4, only the left one.
    if (first > 0) add(c, u"«", 24, 204, 216, 32, 30);
    if (first + kProfilesPerPage < list.size()) add(c, u"»", 25, 295, 216, 32, 30);
    add(c, u"+ Neu", 20, 37, 500, 72, 38);
    add(c, u"Löschen", 88, 114, 500, 92, 38);
    add(c, u"Papierkorb", 89, 211, 500, 118, 38);
    moduleTitles(c, 380, 290, 33, 451, 30);
    // The D6.1 test comes first, so such a profile gets this row even if its workshop flag is set.
    // It has no button 21, so neither rebuilding nor copying is offered for it here.
    if (isD61Profile(p)) {
        add(c, u"Umbenennen", 22, 380, 433, 137, 38);
        add(c, u"Mod-Katalog", 31, 524, 433, 148, 38);
        add(c, u"Spielstände", 23, 679, 433, 152, 38);
    } else if (p.workshop) {
        // Four buttons share the width that the other kinds of profile split among three. Button
        // 21 is the same command as "Neu aufbauen" below, only labelled as a copy.
        add(c, u"Umbenennen", 22, 379, 433, 110, 38);
        add(c, u"Kopieren", 21, 495, 433, 94, 38);
        add(c, u"Spielordner", 61, 595, 433, 115, 38);
        add(c, u"Spielstände", 23, 716, 433, 115, 38);
    } else {
        add(c, u"Umbenennen", 22, 380, 433, 137, 38);
        add(c, u"Neu aufbauen", 21, 524, 433, 148, 38);
        add(c, u"Spielstände", 23, 679, 433, 152, 38);
    }
    const Text start = in.gameRunning ? u"Spiel läuft" : u"Spiel starten";
    // The start button gives up its left part to the window rescue: 359 + 171 ends at 530, and the
    // start button runs from 539 to 854. Without the rescue button it covers 359 to 854, so the
    // right edge stays put.
    if (p.hdMode && !isD61Profile(p)) {
        add(c, u"Fenster-Rettung", 72, 359, 506, 171, 50);
        add(c, start, 11, 539, 506, 315, 50);
    } else {
        add(c, start, 11, 359, 506, 495, 50);
    }
}

void newProfileView(Controls& c, const FormState& f) {
    add(c, kCatalogue, 31, 198, 155, 167, 29);
    addEdit(c, f.draft.name, 18, 45, 282, 366, 33);
    addEdit(c, f.sourceFolder, 19, 45, 355, 274, 33);
    add(c, u"Ordner …", 12, 324, 355, 87, 33);
    // The same check box 17 serves new and rebuilt profiles; only the label tells which saved
    // games are meant.
    add(c, f.rebuild ? u"Spielstände aus dem Profil kopieren" : u"Spielstände des Originals kopieren", 17, 44, 413, 370,
        34);
    add(c, u"HD automatisch laden", 13, 464, 251, 225, 31);
    add(c, u"Ordner (optional)", 73, 692, 251, 140, 30);
    // With HD off the stored display mode is ignored in the label but stays in the draft, so
    // switching HD on again shows the earlier choice.
    add(c, f.hd ? u"Anzeige: " + displayModeName(effectiveDisplayMode(f.draft.displayMode)) + u"   »"
                : Text(u"Anzeige: Original"),
        16, 465, 282, 367, 32);
    add(c, u"Balancing", 14, 464, 322, 370, 31);
    add(c, u"Änderungen auswählen …", 15, 465, 353, 367, 32);
    add(c, u"Fehler-Patch · FXP " + f.fxpVersion, 74, 464, 397, 231, 32);
    add(c, u"Optionen", 75, 696, 397, 136, 32);
    add(c, u"Bundesliga D6.1 · Test", 90, 465, 437, 233, 34);
    add(c, u"Details …", 42, 700, 437, 132, 34);
    add(c, u"Zurück", 10, 503, 511, 119, 46);
    add(c, u"Profil erstellen", 11, 633, 511, 221, 46);
}

void balancingView(Controls& c, const FormState& f) {
    // Only a count of exactly 24 gives the longer list; any other value, including 0 in a fresh
    // draft, falls back to 22.
    const std::uint32_t count = f.draft.balancingCount == 24 ? 24 : 22;
    const auto& options = balancingOptions();
    // Half the count fills each of two columns. With 22 options there are 11 rows, so option 13
    // lands in column 1, row 2, at x = 447 and y = 257. With 24 the last row ends at 507, still
    // above the buttons at 527.
    const int rows = static_cast<int>(count / 2);
    for (int i = 0; i < static_cast<int>(count); ++i) {
        // The bounds check leaves the label empty when the option table is shorter than the count.
        // Options 22 and 23 take their fixed labels below whatever the table holds.
        Text label = static_cast<std::size_t>(i) < options.size() ? options[i].shownAs : Text();
        if (i == 22) label = u"Jugendtalente und Jugendbudget";
        if (i == 23) label = u"Verhandlungen ab Januar";
        add(c, label, 100 + i, 45 + 402 * (i / rows), 207 + 25 * (i % rows), 396, 25);
    }
    add(c, u"Alle", 26, 504, 527, 63, 38);
    add(c, u"Keine", 27, 574, 527, 67, 38);
    add(c, u"Zurück", 10, 649, 527, 85, 38);
    add(c, u"Fertig", 11, 741, 527, 113, 38);
}

void manageView(Controls& c, const ViewInputs& in) {
    const Profile* p =
        in.profiles && in.selected < in.profiles->size() ? &(*in.profiles)[in.selected] : nullptr;
    // Without a valid selection the lock value is 0 and the full set of buttons is still built,
    // labelled as for an unlocked profile without FXP.
    const std::uint32_t lock = p ? p->lock : 0;
    // HD and Balancing rows; their height leaves room above the FXP row the layout fixes.
    const int hdY = 268, balY = 340;
    add(c, u"HD", 13, 349, hdY, 63, 38);
    add(c, u"Anzeige", 71, 414, hdY, 84, 38);
    // The lock button names the action it would take, while button 68 at the end of the row shows
    // the state. Both read the same bit and so change together.
    add(c, lock & kLockHd ? u"Freigeben" : u"Fixieren", 64, 509, hdY, 104, 38);
    add(c, u"Datei …", 66, 619, hdY, 82, 38);
    add(c, lock & kLockHd ? u"Fixiert" : u"Update laden", 68, 707, hdY, 122, 38);
    add(c, u"Optionen", 70, 356, balY, 142, 38);
    add(c, lock & kLockBalancing ? u"Freigeben" : u"Fixieren", 65, 509, balY, 104, 38);
    add(c, u"Datei …", 67, 619, balY, 82, 38);
    add(c, lock & kLockBalancing ? u"Fixiert" : u"Update laden", 69, 707, balY, 122, 38);
    // The update is tied to the exact text "1.47.1" and to installed FXP; a leftover version text
    // in a profile without FXP does not bring it up.
    if (p && fxpInstalled(*p) && p->fxpVersion == u"1.47.1") add(c, u"Update auf 1.50", 77, 623, 412, 204, 38);
    add(c, p && fxpInstalled(*p) ? u"Optionen …" : u"Installieren …", 75, 356, 412, 142, 38);
    add(c, lock & kLockFxp ? u"Freigeben" : u"Fixieren", 76, 509, 412, 104, 38);
    add(c, u"Mod-Werkstatt  »", 60, 613, 464, 215, 37);
    add(c, u"Neues Profil", 20, 27, 520, 157, 43);
    add(c, u"Mod-Katalog", 31, 195, 520, 170, 43);
    add(c, u"Alle Updates", 36, 376, 520, 210, 43);
    add(c, u"Zurück", 11, 635, 520, 219, 43);
}

// The catalogue: the module rows of the selected module's page, the paging arrows, and the
// buttons of the selected module.
void catalogueView(Controls& c, const ViewInputs& in) {
    // Clamping keeps a row number out of range from producing a page without modules.
    const int row = std::clamp(in.catalogueRow, 0, kCatalogueRows - 1);
    // Integer division rounds down to the start of the page. With four rows and four per page this
    // is 0 for every row, so neither arrow is created until kCatalogueRows grows.
    const int first = row / kCatalogueRowsPerPage * kCatalogueRowsPerPage;
    for (int k = 0; k < kCatalogueRowsPerPage && first + k < kCatalogueRows; ++k)
        add(c, moduleRow(first + k).title, 40 + first + k, 41, 232 + 58 * k, 267, 55);
    // Paging only where there is another page to go to, like the profile list's arrows.
    if (first > 0) add(c, u"«", 34, 201, 499, 47, 36);
    if (first + kCatalogueRowsPerPage < kCatalogueRows) add(c, u"»", 33, 254, 499, 47, 36);
    // Entered from the setup view (0), the catalogue ignores the selected profile, so the HD check
    // below is not offered.
    const Profile* p = in.catalogueFrom != 0 && in.profiles && in.selected < in.profiles->size()
                           ? &(*in.profiles)[in.selected]
                           : nullptr;
    // The Bundesliga module has buttons of its own and leaves early. Further down only rows 0, 1
    // and 3 remain, and of these just row 0 gets "Zur Auswahl".
    if (row == 2) {
        add(c, u"RF 26/27", 84, 350, 486, 88, 43);
        add(c, u"RF 25/26", 87, 443, 486, 88, 43);
        // From the new-profile form the module is chosen for the new profile; elsewhere it
        // makes a test profile of its own.
        add(c, in.catalogueFrom == kViewNewProfile ? u"Auswählen" : u"Installieren", 85, 536, 486, 117, 43);
        add(c, u"Prüfen", 86, 658, 486, 82, 43);
        add(c, u"Zurück", 11, 745, 486, 94, 43);
        return;
    }
    if (row == 0 && p && p->hdMode) {
        // The HD of the selected profile: its forum topic and the check of its last game.
        // No smoothing is offered by this version, so the check takes the room of both.
        add(c, u"Zum Beitrag", 32, 363, 486, 106, 43);
        add(c, u"HD-Check", 92, 474, 486, 182, 43);
    } else {
        add(c, u"Beitrag  »", 32, 363, 486, 140, 43);
        add(c, catalogueOffersOptions(row) ? u"Optionen …" : u"Zur Auswahl", 35, 515, 486, 135, 43);
    }
    add(c, u"Zurück", 11, 667, 486, 162, 43);
}

}  // namespace

bool catalogueOffersOptions(int row) { return row == 1 || row == 3; }

// The profile's version replaces the catalogue's only while the module is switched on there, so a
// version left over from a disabled module is not shown. Row 2 keeps the catalogue's version for
// any profile.
Text catalogueVersionText(int row, const Profile* p) {
    Text version = moduleRow(row).version;
    if (p) {
        if (row == 0 && p->hdMode && !p->hdVersion.empty()) version = p->hdVersion;
        if (row == 1 && p->balancingMask != 0 && !p->balancingVersion.empty()) version = p->balancingVersion;
        if (row == 3 && fxpInstalled(*p)) version = p->fxpVersion.empty() ? Text(u"1.50") : p->fxpVersion;
    }
    return u"Version " + version;
}

Text fxpOptionLabel(int bit) {
    static const char16_t* labels[5] = {u"Fehlerkorrekturen aktivieren (Grundpaket)",
                                        u"Berechnungskorrekturen und Ereignisse", u"Ansprache vor dem Spiel",
                                        u"Spielerinfo und Einsätze aller Wettbewerbe", u"Auf- und Abwertungen"};
    // Bits outside the table give an empty text instead of an out-of-bounds read.
    return bit >= 0 && bit < 5 ? Text(labels[bit]) : Text();
}

Text previewCountsText(unsigned created, unsigned replaced, unsigned identical) {
    return decimal(created) + u" neu      /      " + decimal(replaced) + u" ersetzt      /      " + decimal(identical) +
           u" identisch";
}

// Any row number yields a valid reference: -1 gives the HD row and 9 the FXP row. The table is
// constant, so the reference can be kept.
const ModuleRow& moduleRow(int row) { return kRows[std::clamp(row, 0, 3)]; }

std::vector<ControlSpec> viewControls(int view, const ViewInputs& in) {
    Controls c;
    // Stands in when no form is passed, so the form views can be built from default values instead
    // of reading through a null pointer.
    const FormState none;
    const FormState& f = in.form ? *in.form : none;
    const bool hasProfiles = in.profiles && !in.profiles->empty();
    switch (view) {
    case 0: setupView(c, in); break;
    case 1: profilesView(c, in); break;
    case 2: newProfileView(c, f); break;
    case 3: balancingView(c, f); break;
    case 4:
        addEdit(c, f.draft.name, 18, 63, 317, 740, 36);
        add(c, u"Zurück", 10, 503, 511, 119, 46);
        add(c, u"Umbenennen", 11, 633, 511, 221, 46);
        break;
    // The busy view has no controls at all; returning here also skips the forum button added after
    // the switch.
    case 5: return c;
    case 6: catalogueView(c, in); break;
    case 7:
        add(c, in.checkRunning ? u"Prüfung läuft …" : u"Erneut prüfen", 37, 27, 520, 153, 43);
        add(c, u"FXP auf GitHub  »", 39, 192, 520, 167, 43);
        if (hasProfiles) add(c, u"Mods verwalten  »", 63, 369, 520, 155, 43);
        if (in.updateOffered) add(c, u"Update …", 38, 531, 520, 97, 43);
        add(c, u"Zurück", 11, 635, 520, 219, 43);
        break;
    case 8:
        addEdit(c, f.draft.name, 18, 45, 338, 372, 34);
        add(c, u"Spielstände mitkopieren", 17, 45, 380, 368, 32);
        addEdit(c, f.modFolder, 19, 471, 278, 254, 34);
        add(c, u"Ordner …", 12, 733, 278, 100, 34);
        add(c, u"Zurück", 10, 503, 511, 119, 46);
        add(c, u"Vorschau", 11, 633, 511, 221, 46);
        break;
    case 9:
        // Built directly because add and addEdit both leave `multiline` off, and it is this flag
        // that marks the report field.
        c.push_back(ControlSpec{f.previewText, 62, 45, 288, 788, 157, false, true});
        add(c, u"Zurück", 10, 503, 511, 119, 46);
        add(c, u"Testprofil erstellen", 11, 633, 511, 221, 46);
        break;
    case 10: manageView(c, in); break;
    case 11: {
        // The older version offers only the first two options, ids 79 and 80, where 1.50 offers
        // all five up to 83. Button 78 switches between the versions and is left out when the FXP
        // of an installed profile is edited.
        const bool older = f.fxpVersion == u"1.47.1";
        if (!f.editsInstalledFxp)
            add(c, older ? u"Zu 1.50 wechseln" : u"Ältere Version 1.47.1", 78, 616, 211, 217, 36);
        for (int i = 0; i < (older ? 2 : 5); ++i) add(c, fxpOptionLabel(i), 79 + i, 47, 282 + 35 * i, 766, 32);
        add(c, u"Zurück", 10, 493, 519, 117, 43);
        add(c, f.editsInstalledFxp ? u"Änderungen speichern" : u"Übernehmen", 11, 621, 519, 233, 43);
        break;
    }
    default: return c;
    }
    if (view != 5 && view != 11) add(c, u"Zum Forum  »", 28, 685, 586, 171, 32);
    return c;
}

Text viewTitle(int view, const FormState& form) {
    // Indexed by view number. If kViewCount grows without a title added here, the new entry is a
    // null pointer.
    static const char16_t* titles[kViewCount] = {
        u"INSTALLATION", u"SPIELSTART",    u"NEUES PROFIL",  u"BALANCING",     u"PROFILNAME",     u"VORBEREITUNG",
        u"MOD-KATALOG",  u"GITHUB-UPDATES", u"MOD-WERKSTATT", u"VORSCHAU", u"MOD-VERWALTUNG", u"FEHLER-PATCH   /   FXP"};
    if (view < 0 || view >= kViewCount) return Text();
    if (view == kViewNewProfile && form.rebuild) return u"NEU AUFBAUEN";
    if (view == kViewBalancing && form.editsProfile) return u"BALANCING  " + form.draft.name;
    return titles[view];
}

Text moduleStatusText(int row, const Profile* p) {
    switch (row) {
    case 0: return p ? hdStatusText(*p) : Text(kHdStatusNoProfile);
    case 1: return p ? balancingStatusText(*p) : Text(kBalancingStatusNoProfile);
    case 2: return p ? bundesligaStatusText(*p) : Text(kBundesligaStatusNoProfile);
    case 3: return p ? fxpStatusText(*p) : Text(kFxpStatusNoProfile);
    default: return Text();
    }
}

// The first matching kind wins: D6.1, then workshop, then FXP, then the rest. With FXP the line
// shortens to "HD + Balancing + FXP 1.50", without the versions of the other two; without FXP it
// reads like "HD 1.0.20   /   Balancing 0.5".
Text profileSummary(const Profile& p) {
    if (isD61Profile(p))
        return u"D6.1  /  " + (p.hdMode ? u"HD " + p.hdVersion : Text(u"Originalgrafik")) +
               (fxpInstalled(p) ? u"  /  FXP" : u"");
    if (p.workshop) return Text(u"Werkstatt   /   ") + (p.edition == 1 ? u"RF/CD 1.40" : u"GOG 1.40");
    if (fxpInstalled(p))
        return Text(p.hdMode ? u"HD + " : u"") + (p.balancingMask ? u"Balancing + " : u"") + u"FXP " + p.fxpVersion;
    Text out;
    if (p.hdMode) out = u"HD " + p.hdVersion;
    if (p.balancingMask) out += (out.empty() ? u"" : u"   /   ") + (u"Balancing " + p.balancingVersion);
    return out.empty() ? Text(u"Original") : out;
}

namespace {

// The job flags are tested before the return view, because several jobs can return to the same
// view and need their own text. Their order matters if more than one is set.
Text busyStep(const BusyState& s) {
    const int m = s.progress;
    if (s.packageDownload) return u"Mod-Paket von GitHub laden";
    if (s.hdDownload) return u"Fehlende HD-Dateien von GitHub laden";
    if (s.hdCheck) return u"Profil sichern und HD-Grafik prüfen";
    if (s.d61Import) return u"GitHub-Modul und RF-Daten prüfen";
    if (s.d61Check) return u"Spiel und lokale Daten prüfen";
    // Views 3 and 2 break out to the general steps unless their flag is set; the other listed
    // views have texts of their own.
    switch (s.returnView) {
    case 10: return m < 6 ? u"Dateien prüfen" : m < 83 ? u"Änderung vorbereiten" : u"Änderungen prüfen";
    case 3:
        if (s.editsProfile) return m < 6 ? u"Dateien prüfen" : m < 83 ? u"Änderung vorbereiten" : u"Änderungen prüfen";
        break;
    case 6: return u"EXE und 877 Dateien in Data.g4 prüfen";
    case 0: return u"Programmpaket prüfen und kopieren";
    case 7: return m > 91 ? u"Prüfsumme vergleichen" : u"Launcher von GitHub laden";
    case 8: return u"Profil und Mod-Dateien prüfen";
    case 9: return m < 83 ? u"Spielordner und eigene Dateien kopieren" : u"Mod-Dateien und Kopie prüfen";
    case 2:
        if (s.d61Source) return u"D6.1-Profil und RF-Dateien vorbereiten";
        break;
    default: break;
    }
    // The limits are the first percent of the next step: 5 still checks the originals, 6 to 50
    // copies, 51 to 96 sets up the profile, and 97 onwards checks it.
    return m < 6 ? u"Originaldateien und Paket prüfen"
           : m < 51 ? u"Spielordner kopieren"
           : m < 97 ? u"Profil nach deiner Auswahl einrichten"
                    : u"Profil prüfen";
}

}  // namespace

Text busyStepText(const BusyState& s) {
    Text step = busyStep(s);
    return step == s.caption ? Text() : step;
}

bool staleSecondPress(const ButtonPress& first, const ButtonPress& next, unsigned doubleClickMs, int cx, int cy) {
    // An unchanged serial means no view was built between the presses, so the second one was aimed
    // at what is on the screen and is kept.
    if (next.viewSerial == first.viewSerial) return false;
    if (next.view == first.view && next.controlId == first.controlId) return false;
    // Unsigned: the message time wraps after 49.7 days like the tick count it comes from.
    if (next.time - first.time > doubleClickMs) return false;
    const int dx = next.x - first.x, dy = next.y - first.y;
    // The rectangle is centred on the first press, so each side gets half of it. With cx = 4 a
    // shift of 2 pixels still counts and 3 does not; doubling the distance avoids halving an odd
    // width.
    return 2 * std::abs(dx) <= cx && 2 * std::abs(dy) <= cy;
}

// Multiplying before dividing keeps the integer result useful: 33 gives 24618 / 100 = 246 pixels,
// while 33 / 100 alone would be 0. The full bar is 746 pixels wide.
int progressWidth(int m) { return std::clamp(m, 0, 100) * 746 / 100; }

void checkProfileName(TextView name, const std::vector<Profile>& listed, const Profile* renamed) {
    // The length is counted in UTF-16 units, so a character outside the basic plane uses two of
    // the 32.
    require(!name.empty() && name.size() <= 32 && name.find_first_of(u"\r\n") == TextView::npos,
            u"Bitte einen Profilnamen eingeben.");
    for (const Profile& other : listed) {
        // The profile being renamed is recognised by its folder, not its address, so a copy of the
        // record works too. Skipping it lets a rename change nothing but the letter case.
        if (renamed && other.folder == renamed->folder) continue;
        require(!sameNameIgnoringCase(other.name, name), u"Dieser Profilname ist bereits vergeben.");
    }
}

Text unquotedFolder(TextView text) {
    // The size test keeps a single quote mark from counting as both ends of a pair, where size - 2
    // would wrap around. A text of just two quotes becomes empty.
    if (text.size() > 1 && text.front() == u'"' && text.back() == u'"') return Text(text.substr(1, text.size() - 2));
    return Text(text);
}

FormState newProfileForm(const std::vector<Profile>& listed, const Profile* selected) {
    FormState f;
    f.draft = Profile{};
    // The number comes from the count, so three listed profiles suggest "Karriere 4". It is only a
    // suggestion; whether the name is free is for checkProfileName to decide.
    f.draft.name = listed.empty() ? Text(u"Meine Karriere") : u"Karriere " + decimal(listed.size() + 1);
    if (selected) f.sourceFolder = selected->source;
    f.draft.source = f.sourceFolder;
    return f;
}

FormState rebuildForm(const Profile& p) {
    // The HD version must match even if HD is switched off in the profile, and so must the
    // Balancing version below. The FXP version matters only while FXP flags are set.
    const bool hdOwn = p.hdVersion == u"1.0.13" || p.hdVersion == u"1.0.20";
    const bool othersOwn =
        p.balancingVersion == u"0.5" && (p.fxpFlags == 0 || p.fxpVersion == u"1.50" || p.fxpVersion == u"1.47.1");
    require(hdOwn && othersOwn,
            u"Dieses Profil verwendet eigene Versionsstände. Bitte über „Mods verwalten“ anpassen oder in der Werkstatt "
            u"kopieren.");
    FormState f;
    f.rebuild = true;
    f.draft = p;
    // 23 units plus the 8 of the suffix make at most 31, which stays within the 32 that
    // checkProfileName allows. A longer suffix needs a shorter cut.
    f.draft.name = p.name.substr(0, 23) + u" – Kopie";
    f.sourceFolder = p.source;
    f.hd = p.hdMode;
    f.balancing = p.balancingMask;
    f.fxp = p.fxpFlags != 0;
    // Without FXP the form keeps its defaults, version 1.50 and options 3, so ticking FXP later
    // starts from a usable choice.
    if (f.fxp) f.fxpVersion = p.fxpVersion, f.fxpOptions = p.fxpFlags;
    f.copySaves = true;
    return f;
}

// Unlike rebuildForm this accepts any versions. The draft carries the whole record of `p`, while
// the form's own mod choices stay at their defaults.
FormState workshopForm(const Profile& p) {
    FormState f;
    f.draft = p;
    f.draft.name = p.name.substr(0, 23) + u" – Kopie";
    f.copySaves = true;
    return f;
}

std::size_t pageStart(std::size_t selected) { return selected / kProfilesPerPage * kProfilesPerPage; }

// Paging selects the first profile of the neighbouring page, not the same position on it: from
// index 6 of 10, forward gives 8 and back gives 0.
std::optional<std::size_t> pagedSelection(std::size_t selected, std::size_t count, int step) {
    const std::size_t first = pageStart(selected);
    if (step < 0) {
        // Tested before the subtraction, since the unsigned index would wrap around on the first
        // page.
        if (first < kProfilesPerPage) return std::nullopt;
        return first - kProfilesPerPage;
    }
    if (first + kProfilesPerPage >= count) return std::nullopt;
    return first + kProfilesPerPage;
}

std::optional<std::size_t> buttonSelection(std::size_t selected, std::size_t count, int k) {
    // The sign is checked before the cast, as a negative k would turn into a huge unsigned value.
    if (k < 0 || k >= static_cast<int>(kProfilesPerPage)) return std::nullopt;
    const std::size_t index = pageStart(selected) + static_cast<std::size_t>(k);
    // The last page may be partly filled: with 6 profiles and index 5 selected, k = 1 gives 5,
    // while k = 2 gives nothing.
    if (index >= count) return std::nullopt;
    return index;
}

// A partial selection counts as selected, so the first press clears it and the second selects all
// 22. Bits 22 and 23 are not set by this but are cleared along with the rest.
std::uint32_t toggledBalancingSelection(std::uint32_t selection) { return selection == 0 ? kAllBalancing22 : 0; }

// Flipping bit 4 in the value 5 gives 1. The mask also drops anything above the three lock bits
// that the old value contained.
std::uint32_t flippedLock(std::uint32_t lock, std::uint32_t bit) { return (lock ^ bit) & 7u; }

Text forumAddress(int topic) {
    const auto url = build_data::value("forum", "url");
    Text out;
    // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended where char
    // is signed. Without a "url" entry the result is the topic number alone.
    for (char c : url.value_or("")) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out + decimal(static_cast<unsigned>(topic));
}

// Widens byte by byte like forumAddress, and returns an empty text when the build data has no
// host.
Text forumHost() {
    const auto host = build_data::value("forum", "host");
    Text out;
    for (char c : host.value_or("")) out += static_cast<char16_t>(static_cast<unsigned char>(c));
    return out;
}

}  // namespace launcher
