/*
 * Classifies files by name alone, without opening them: a path is cut to its last component, whose
 * ending or whole name is compared ignoring letter case.
 */
#include "launcher/content/hd_assets_names.h"

#include "launcher/base/name_case.h"
#include "launcher/base/paths.h"

namespace launcher {
namespace {

bool endsWithFolded(TextView name, TextView tail) {
    // The length test must come first, because the unsigned subtraction would wrap for a name
    // shorter than the tail.
    return name.size() >= tail.size() && sameNameIgnoringCase(name.substr(name.size() - tail.size()), tail);
}

}  // namespace

bool isModImageFile(TextView name) {
    const Text leaf = leafOf(name);
    for (const char16_t* e : {u".bmp", u".jpg", u".jpeg", u".png", u".tga", u".pcx"})
        if (endsWithFolded(leaf, e)) return true;
    return false;
}

bool isHdAssetsFile(TextView path) {
    const Text leaf = leafOf(path);
    if (isModImageFile(leaf)) return true;
    for (const char16_t* m : {u"manifest.tsv", u"fonts.tsv", u"sprites.tsv", u"portraits.tsv"})
        if (sameNameIgnoringCase(leaf, m)) return true;
    return false;
}

}  // namespace launcher
