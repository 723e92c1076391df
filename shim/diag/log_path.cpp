/*
 * Decides by text alone whether a final path is a given folder plus a given file name. Both paths
 * lose their prefix, must agree on being network or local, and are then compared piece by piece.
 */
#include "shim/diag/log_path.h"

namespace {

// "\\?\C:\x" -> "C:\x", "\\?\UNC\server\share" -> "\\server\share"; other forms unchanged.
std::u16string_view without_prefix(std::u16string_view p, bool& unc) {
    unc = false;
    constexpr std::u16string_view local = u"\\\\?\\";
    constexpr std::u16string_view remote = u"\\\\?\\UNC\\";
    // Tested before the local prefix, which is the beginning of this one; the other order would
    // leave "UNC\" in the path.
    if (p.substr(0, remote.size()) == remote) {
        unc = true;
        return p.substr(remote.size());
    }
    if (p.substr(0, local.size()) == local) return p.substr(local.size());
    if (p.substr(0, 2) == u"\\\\") {
        unc = true;
        return p.substr(2);
    }
    return p;
}

char16_t fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool same_text(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

}  // namespace

bool diag_final_path_is(std::u16string_view file_final, std::u16string_view folder_final, std::u16string_view leaf) {
    // A leaf with a separator could match a file in a subfolder.
    if (leaf.empty() || leaf.find_first_of(u"\\/") != std::u16string_view::npos) return false;
    bool file_unc = false, folder_unc = false;
    std::u16string_view file = without_prefix(file_final, file_unc);
    std::u16string_view folder = without_prefix(folder_final, folder_unc);
    if (file_unc != folder_unc || folder.empty()) return false;
    // A drive root comes with its backslash ("C:\"), any other folder without one.
    if (folder.back() == u'\\') folder.remove_suffix(1);
    // "C:" plus "a.log" needs 2 + 1 + 5 = 8 characters, as in "C:\a.log". Equal sizes also keep
    // the index below in range.
    if (file.size() != folder.size() + 1 + leaf.size()) return false;
    return same_text(file.substr(0, folder.size()), folder) && file[folder.size()] == u'\\' &&
           same_text(file.substr(folder.size() + 1), leaf);
}
