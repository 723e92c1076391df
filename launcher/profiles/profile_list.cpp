#include "launcher/profiles/profile_list.h"

#include "launcher/profiles/file_seam.h"

#include <algorithm>

namespace launcher {

Text profileFolderName(const Profile& p) { return leafOf(p.folder); }

void arrangeProfileList(ProfileList& list, TextView wanted) {
    // std::u16string compares code units, shorter prefix first.
    std::stable_sort(list.profiles.begin(), list.profiles.end(),
                     [](const Profile& a, const Profile& b) { return a.name < b.name; });
    list.selected = 0;
    for (std::size_t i = 0; i < list.profiles.size(); ++i)
        if (!wanted.empty() && profileFolderName(list.profiles[i]) == wanted) list.selected = i;
}

Text skippedProfilesText(unsigned skipped) {
    return decimal(skipped) + u" Profil(e) konnten nicht gelesen werden. Die Ordner bleiben unverändert.";
}

bool isProfileFolderName(TextView name) { return name.starts_with(u"RF-"); }

}  // namespace launcher
