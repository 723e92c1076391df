/*
 * Checks the comparison that decides whether a file's final path is the expected folder plus the
 * expected leaf name. Each row holds the three strings, the answer and the reason, which is
 * printed on failure. The paths are made up and need not exist.
 */
#include "shim/diag/log_path.h"

#include <gtest/gtest.h>

#include <string>

TEST(LogPath, FinalPathMustBeTheFolderPlusTheLogName) {
    struct row {
        const char16_t* file;
        const char16_t* folder;
        const char16_t* leaf;
        bool same;
        const char* why;
    };
    // The near misses defeat simple joining. "Z:\game" plus "x\r3hd.log" would spell
    // "Z:\gamex\r3hd.log" if the separator were not checked, and "Z:\gam\er3hd.log" has the right
    // length and letters with the separator in another place. The UNC form must stay distinct even
    // when the rest equals a local path.
    const row rows[] = {
        {u"\\\\?\\Z:\\game\\r3hd.log", u"\\\\?\\Z:\\game", u"r3hd.log", true, "plain file"},
        {u"\\\\?\\Z:\\game\\R3HD.LOG", u"\\\\?\\Z:\\Game", u"r3hd.log", true, "other letter case"},
        {u"Z:\\game\\r3hd.log", u"\\\\?\\Z:\\game", u"r3hd.log", true, "one side without the prefix"},
        {u"\\\\?\\C:\\r3hd.log", u"\\\\?\\C:\\", u"r3hd.log", true, "drive root with its backslash"},
        {u"\\\\?\\UNC\\srv\\share\\g\\r3hd.log", u"\\\\srv\\share\\g", u"r3hd.log", true, "network folder"},
        {u"\\\\?\\Z:\\outside\\victim.txt", u"\\\\?\\Z:\\game", u"r3hd.log", false, "link to another file"},
        {u"\\\\?\\Z:\\outside\\r3hd.log", u"\\\\?\\Z:\\game", u"r3hd.log", false, "same name elsewhere"},
        {u"\\\\?\\Z:\\game\\sub\\r3hd.log", u"\\\\?\\Z:\\game", u"r3hd.log", false, "one folder deeper"},
        {u"\\\\?\\Z:\\gamex\\r3hd.log", u"\\\\?\\Z:\\game", u"x\\r3hd.log", false, "leaf with a separator"},
        {u"\\\\?\\Z:\\game\\r3hd.log.old", u"\\\\?\\Z:\\game", u"r3hd.log", false, "longer name"},
        {u"\\\\?\\Z:\\gam\\er3hd.log", u"\\\\?\\Z:\\game", u"r3hd.log", false, "separator elsewhere"},
        {u"\\\\?\\UNC\\Z:\\game\\r3hd.log", u"\\\\?\\Z:\\game", u"r3hd.log", false, "network against local"},
        {u"\\\\?\\Z:\\game\\r3hd.log", u"", u"r3hd.log", false, "no folder"},
        {u"\\\\?\\Z:\\game\\", u"\\\\?\\Z:\\game", u"", false, "no leaf"},
        {u"\\\\?\\Z:\\g\u00c4me\\r3hd.log", u"\\\\?\\Z:\\g\u00e4me", u"r3hd.log", false,
         "non-ASCII letters are not folded"},
    };
    for (const row& r : rows) EXPECT_EQ(diag_final_path_is(r.file, r.folder, r.leaf), r.same) << r.why;
}
