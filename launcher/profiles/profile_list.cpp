#include "launcher/profiles/profile_list.h"

#include <algorithm>

namespace launcher {

Text profileFolderName(const Profile& p) {
    std::size_t cut = p.folder.find_last_of(u"\\/");
    return cut == Text::npos ? p.folder : p.folder.substr(cut + 1);
}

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

bool isProfileFolderName(TextView name) { return name.size() >= 3 && name.substr(0, 3) == u"RF-"; }

}  // namespace launcher
