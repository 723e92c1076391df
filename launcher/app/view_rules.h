#pragma once
// What the main window shows, decided over texts and records only: the controls of each
// view with their labels and rectangles, the module rows' status texts, the profile
// buttons' summary line, the busy view's step text, and the rules of the profile forms
// (name check, drafts, paging, the pasted folder path). The window (main_window, view_paint)
// turns these into child windows and pixels; the commands use the form rules.
#include "launcher/base/text.h"
#include "launcher/content/workshop.h"
#include "launcher/profiles/profile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace launcher {

inline constexpr int kViewCount = 12;
inline constexpr int kViewNewProfile = 2;
inline constexpr int kViewBalancing = 3;
inline constexpr int kViewRename = 4;
inline constexpr int kViewCatalogue = 6;
inline constexpr int kViewUpdates = 7;
inline constexpr int kViewWorkshop = 8;
inline constexpr int kViewPreview = 9;
inline constexpr int kViewManage = 10;
inline constexpr int kViewFxp = 11;

inline constexpr int kFieldName = 18;
inline constexpr int kFieldFolder = 19;
inline constexpr unsigned kProfilesPerPage = 4;
inline constexpr std::uint32_t kAllBalancing22 = 0x3FFFFF;

// Lock bits of "Fixiert.txt".
inline constexpr std::uint32_t kLockHd = 1, kLockBalancing = 2, kLockFxp = 4;

// The new-profile form and the other mod forms between views (UI thread).
struct FormState {
    Profile draft;                    // name, source, the record the form builds from
    Text sourceFolder;                // field 19 of view 2
    Text modFolder;                   // field 19 of view 8
    bool rebuild = false;             // command 21: the form rebuilds or copies a profile
    bool hd = false;                  // 13
    std::uint32_t balancing = 0;      // the selected Balancing options (14, 26, 27, 100 + i)
    bool copySaves = false;           // 17
    bool fxp = false;                 // 74
    std::uint32_t fxpOptions = 3;     // 79-83
    Text fxpVersion = u"1.50";        // the FXP version the form offers
    bool d61Source = false;           // 90
    Text d61RawArchive, d61BannerSource;  // the files chosen for D6.1, kept for the build
    bool desktopShortcut = true;      // 29 (setup)
    bool editsProfile = false;        // view 3 edits the options of an existing profile
    bool editsInstalledFxp = false;   // view 11 edits the FXP of an installed profile
    bool fxpFromManage = false;       // view 11 was opened for the selected profile from view 10
    // The workshop preview (view 9): the report lines and the counts of its plan.
    Text previewText;
    unsigned previewNew = 0, previewReplaced = 0, previewIdentical = 0;
    // The plan of the last preview, which the build uses exactly; empty without one.
    WorkshopPlan workshopPlan;
};

// Everything a view's controls depend on.
struct ViewInputs {
    bool installed = false;                     // view 0: a launcher is installed
    const std::vector<Profile>* profiles = nullptr;
    std::size_t selected = 0;
    bool gameRunning = false;
    Text updateLabel;                           // button 36
    const FormState* form = nullptr;
    bool checkRunning = false;                  // the update check's worker runs (view 7)
    bool updateOffered = false;                 // a newer signed launcher is offered (view 7)
    int catalogueRow = 0;                       // the module selected in the catalogue (view 6)
    int catalogueFrom = 1;                      // the view the catalogue was entered from
};

struct ControlSpec {
    Text text;
    int id = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool edit = false;      // single-line edit field
    bool multiline = false; // the preview field of view 9
};

// The controls of `view` in creation order.
std::vector<ControlSpec> viewControls(int view, const ViewInputs& in);

// The title in the band under the banner.
Text viewTitle(int view, const FormState& form);

// Status text of module row `row` (0 HD, 1 Balancing, 2 Bundesliga, 3 FXP).
Text moduleStatusText(int row, const Profile* profile);
struct ModuleRow {
    const char16_t* title;
    const char16_t* subtitle;
    const char16_t* version;
    const char16_t* editions;
    const char16_t* lines[3];
    int topic;  // 0: no forum topic
};
const ModuleRow& moduleRow(int row);

// The catalogue's rows: module k is on page k div kCatalogueRowsPerPage.
inline constexpr int kCatalogueRows = 4;
inline constexpr int kCatalogueRowsPerPage = 4;
// Button 35 of the catalogue: the modules with options of their own open them.
bool catalogueOffersOptions(int row);

// The version line of the catalogue's card: the version the selected profile runs when the
// module is on in it (the status beside it names that one), else the catalogue's own.
Text catalogueVersionText(int row, const Profile* profile);

// The label of FXP option `bit` (0-4) as the FXP dialog shows it.
Text fxpOptionLabel(int bit);

// The preview's counts line: N neu / R ersetzt / I identisch.
Text previewCountsText(unsigned created, unsigned replaced, unsigned identical);

// The second line of a profile button.
Text profileSummary(const Profile& p);

// The busy view's step text; empty when it would only repeat the job's caption (the
// launcher download's caption is its step text below 92 %).
struct BusyState {
    Text caption;
    int progress = 0;
    int returnView = 1;
    bool hdCheck = false, d61Import = false, d61Check = false;
    bool editsProfile = false;   // view 3 editing an existing profile
    bool d61Source = false;
    bool packageDownload = false, hdDownload = false;
};
Text busyStepText(const BusyState& s);

// The width of the progress bar's green part for m percent (clamped to 0-100).
int progressWidth(int m);

// Name check of the profile forms: 1-32 characters without line breaks ("Bitte einen
// Profilnamen eingeben."), and no other listed profile of the same name in any letter case
// ("Dieser Profilname ist bereits vergeben."); `renamed` (may be null) is skipped.
void checkProfileName(TextView name, const std::vector<Profile>& listed, const Profile* renamed);

// A folder text as typed or pasted: one pair of enclosing double quotes is dropped.
Text unquotedFolder(TextView text);

// Command 20: the form for a new profile.
FormState newProfileForm(const std::vector<Profile>& listed, const Profile* selected);

// Command 21: the form that rebuilds or copies `p`; throws "Dieses Profil verwendet eigene
// Versionsstände. …" for a profile on versions the launcher does not carry.
FormState rebuildForm(const Profile& p);

// Command 60: the workshop form for a copy of `p` (view 8), saved games copied.
FormState workshopForm(const Profile& p);

// Paging of the profile buttons: the first index of the selected index's page, and the
// index commands 24 ("«", step -1) and 25 ("»", step +1) select, when it exists.
std::size_t pageStart(std::size_t selected);
std::optional<std::size_t> pagedSelection(std::size_t selected, std::size_t count, int step);

// Command 50 + k: the index the k-th profile button stands for, when it exists.
std::optional<std::size_t> buttonSelection(std::size_t selected, std::size_t count, int k);

// A press of the left button on a control of the window: when, where on the screen, and
// which control of which view it reached. `viewSerial` counts the views built.
struct ButtonPress {
    unsigned time = 0;  // ms, the message's time
    int x = 0, y = 0;
    unsigned viewSerial = 0;
    int view = 0, controlId = 0;
};

// The second half of a double click whose first click replaced the view: a press within the
// double-click time and rectangle (`cx` x `cy` around the first) that reaches another control
// than the first, in a view built after the first press. It was aimed at the old view's
// button and is dropped. The same control rebuilt in the same view (a check box toggled
// twice) is no other control.
bool staleSecondPress(const ButtonPress& first, const ButtonPress& next, unsigned doubleClickMs, int cx, int cy);

// Command 14: all 22 options when none is selected, else none.
std::uint32_t toggledBalancingSelection(std::uint32_t selection);

// The "Fixiert.txt" value after flipping `bit`.
std::uint32_t flippedLock(std::uint32_t lock, std::uint32_t bit);

// The forum page of a topic (build data "forum": "url" with the topic appended) and the
// forum's host name, for the failure text "Forum: " + host.
Text forumAddress(int topic);
Text forumHost();
inline constexpr int kForumStartTopic = 7417;

}  // namespace launcher
