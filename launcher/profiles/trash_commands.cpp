#include "launcher/profiles/trash_commands.h"

#include "launcher/app/message_box.h"
#include "launcher/app/name_case.h"
#include "launcher/app/require.h"
#include "launcher/install/game_copy.h"
#include "launcher/install/path_safety.h"
#include "launcher/profiles/profile_files.h"

#include <shellapi.h>

namespace launcher {
namespace {

const char16_t kGameRunning[] = u"Bitte zuerst RASENKO 3 beenden.";
constexpr UINT kOpenFolderId = 1;
constexpr UINT kFirstProfileId = 100;

Text doubledAmpersands(TextView t) {
    Text out;
    for (char16_t c : t) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

void saveActiveAfterReload(const ProfileSpace& space, const ProfileList& list) {
    if (list.profiles.empty())
        // "-" matches no folder: the next start selects nothing instead of a stale name.
        space.files.writeTextAtomic(joinPath(space.dataFolder, u"Aktiv.txt"), u"-");
    else
        writeActiveProfile(space.dataFolder, list);
}

struct Menu {
    HMENU h = CreatePopupMenu();
    ~Menu() {
        if (h) DestroyMenu(h);
    }
};

}  // namespace

Text trashQuestion(TextView name) {
    return u"Profil \u201E" + Text(name) +
           u"\u201C mit allen Spielständen und eigenen Dateien in den Papierkorb des Launchers verschieben?\n\n"
           u"Du kannst es dort wiederherstellen. Die Originalinstallation bleibt unverändert.";
}

void trashSelectedProfile(const ProfileSpace& space, ProfileList& list) {
    require(list.selected < list.profiles.size(), kGameRunning);
    moveProfileToTrash(space, list.profiles[list.selected]);
    list = readProfileList(space.dataFolder, u"-");
    saveActiveAfterReload(space, list);
}

bool deleteProfileCommand(const ProfileSpace& space, HWND owner, ProfileList& list, bool gameRunning) {
    require(!list.profiles.empty() && !gameRunning, kGameRunning);
    const Profile& p = list.profiles[list.selected < list.profiles.size() ? list.selected : 0];
    const int answer = MessageBoxW(owner, wide(trashQuestion(p.name)).c_str(), wide(kCaption).c_str(),
                                   MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
    if (answer != IDYES) return false;
    trashSelectedProfile(space, list);
    return true;
}

std::vector<Profile> loadTrashedProfiles(const ProfileSpace& space) {
    std::vector<Profile> out;
    const Text trash = space.trashFolder();
    checkSafePath(trash);
    auto entries = space.files.list(trash);
    if (!entries) return out;
    for (const FolderEntry& e : *entries) {
        if (!isProfileFolderName(e.name)) continue;
        try {
            out.push_back(loadProfile(joinPath(trash, e.name)));
        } catch (...) {
            // Unreadable trash entries are simply not offered; they stay where they are.
        }
    }
    return out;
}

std::vector<TrashMenuItem> restoreMenuItems(const std::vector<Profile>& trashed) {
    std::vector<TrashMenuItem> items;
    items.push_back({trashed.empty() ? u"Papierkorb ist leer" : u"Profil wiederherstellen", false, false});
    for (const Profile& p : trashed)
        items.push_back({doubledAmpersands(p.name + u"   (" + leafOf(p.folder) + u")"), true, false});
    items.push_back({u"", true, true});
    items.push_back({u"Ordner öffnen \u2026", true, false});
    return items;
}

void restoreTrashedProfile(const ProfileSpace& space, ProfileList& list, const Profile& trashed) {
    for (const Profile& p : list.profiles)
        require(!sameNameIgnoringCase(p.name, trashed.name), u"Name bereits vergeben. Bitte zuerst das aktive Profil umbenennen.");
    restoreProfileFromTrash(space, trashed);
    list = readProfileList(space.dataFolder, leafOf(trashed.folder));
    writeActiveProfile(space.dataFolder, list);
}

void openTrashFolder(const ProfileSpace& space, HWND owner) {
    const Text trash = space.trashFolder();
    checkSafePath(trash);
    createFolders(space.files, trash);
    const HINSTANCE r = ShellExecuteW(owner, L"open", wide(trash).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    require(reinterpret_cast<INT_PTR>(r) > 32, u"Ordner nicht erreichbar.");
}

bool restoreMenuCommand(const ProfileSpace& space, HWND owner, POINT lowerLeft, ProfileList& list,
                        bool gameRunning) {
    require(!gameRunning, kGameRunning);
    const std::vector<Profile> trashed = loadTrashedProfiles(space);
    const std::vector<TrashMenuItem> items = restoreMenuItems(trashed);
    Menu menu;
    require(menu.h != nullptr, u"Ordner nicht erreichbar.");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TrashMenuItem& it = items[i];
        if (it.separator) {
            AppendMenuW(menu.h, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT id = i == 0 ? 0 : i == items.size() - 1 ? kOpenFolderId : kFirstProfileId + static_cast<UINT>(i - 1);
        AppendMenuW(menu.h, MF_STRING | (it.enabled ? 0 : MF_GRAYED), id, wide(it.text).c_str());
    }
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.h, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                         lowerLeft.x, lowerLeft.y, 0, owner, nullptr));
    if (chosen == kOpenFolderId) {
        openTrashFolder(space, owner);
        return false;
    }
    if (chosen < kFirstProfileId || chosen - kFirstProfileId >= trashed.size()) return false;
    restoreTrashedProfile(space, list, trashed[chosen - kFirstProfileId]);
    return true;
}

}  // namespace launcher
