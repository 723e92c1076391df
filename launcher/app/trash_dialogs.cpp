/*
 * Runs the delete and restore commands from the user's side: check the game state, ask or show the
 * popup menu, then hand the choice to the trash commands. Both commands return true only after a
 * profile has been moved.
 */
#include "launcher/app/trash_dialogs.h"

#include "launcher/app/message_box.h"
#include "launcher/base/require.h"

#include <shellapi.h>

namespace launcher {
namespace {

constexpr UINT kOpenFolderId = 1;
constexpr UINT kFirstProfileId = 100;

// Owns the popup menu, so it is destroyed on each way out, also when require throws.
struct Menu {
    HMENU h = CreatePopupMenu();
    ~Menu() {
        if (h) DestroyMenu(h);
    }
};

void openTrashFolder(const ProfileSpace& space, HWND owner) {
    const Text trash = prepareTrashFolder(space);
    const HINSTANCE r = ShellExecuteW(owner, L"open", wide(trash).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteW reports success with a value above 32; the handle is no real instance.
    require(reinterpret_cast<INT_PTR>(r) > 32, u"Ordner nicht erreichbar.");
}

}  // namespace

bool deleteProfileCommand(const ProfileSpace& space, ProfileList& list, bool gameRunning) {
    const Profile& p = profileToTrash(list, gameRunning);
    if (!askYesNoWarning(trashQuestion(p.name))) return false;
    trashSelectedProfile(space, list);
    return true;
}

bool restoreMenuCommand(const ProfileSpace& space, HWND owner, POINT lowerLeft, ProfileList& list,
                        bool gameRunning) {
    requireGameStopped(gameRunning);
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
        // The first item gets 0, the last the folder id, and item i between them 100 + i - 1, so
        // item 1 stands for trashed[0].
        UINT id = i == 0 ? 0 : i == items.size() - 1 ? kOpenFolderId : kFirstProfileId + static_cast<UINT>(i - 1);
        AppendMenuW(menu.h, MF_STRING | (it.enabled ? 0 : MF_GRAYED), id, wide(it.text).c_str());
    }
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu.h, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                         lowerLeft.x, lowerLeft.y, 0, owner, nullptr));
    if (chosen == kOpenFolderId) {
        openTrashFolder(space, owner);
        return false;
    }
    // A dismissed menu returns 0 and ends here; the second test keeps the index inside the list.
    if (chosen < kFirstProfileId || chosen - kFirstProfileId >= trashed.size()) return false;
    restoreTrashedProfile(space, list, trashed[chosen - kFirstProfileId]);
    return true;
}

}  // namespace launcher
