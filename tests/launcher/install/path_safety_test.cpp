// The path rules over a scripted file system: which prefixes are asked about, which
// attributes and errors pass, and every lexical rule.
#include "launcher/install/path_safety.h"

#include "launcher/base/require.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace launcher;

namespace {


// Prefixes not listed do not exist (error 3), like a path that will be created later.
struct ScriptedProbe final : PathProbe {
    // Keys are compared exactly, including case and separators. A prefix asked about in another
    // spelling therefore counts as not existing.
    std::map<Text, Attributes> known;
    bool wineHome = false;
    // Records the prefixes in the order of the calls; mutable because the interface declares its
    // queries const.
    mutable std::vector<Text> asked;
    mutable std::vector<Text> askedWine;
    Attributes attributes(TextView prefix) const override {
        asked.emplace_back(prefix);
        auto it = known.find(Text(prefix));
        return it != known.end() ? it->second : Attributes{false, 3, 0};
    }
    bool isWineHomeMount(TextView prefix) const override {
        askedWine.emplace_back(prefix);
        return wineHome;
    }
    // Prefixes that open elsewhere (a Unix file link) or cannot be opened.
    std::map<Text, Linked> links;
    // Answers for prefixes whose attributes look ordinary; anything not listed is not a link.
    Linked linked(TextView prefix) const override {
        auto it = links.find(Text(prefix));
        return it != links.end() ? it->second : Linked::no;
    }
};

// The three values are whether the attributes could be read, the Windows error if not, and the
// attribute bits. 0x10 is the directory bit.
constexpr PathProbe::Attributes kFolder{true, 0, 0x10};
// 0x410 is the directory bit 0x10 together with the reparse point bit 0x400.
constexpr PathProbe::Attributes kJunction{true, 0, 0x410};

// Builds a path of exactly n characters with a separator at index 50, 100 and so on, so that no
// component is longer than 49 and only the total length can be at fault. For n = 251 the last
// character would be the separator at index 250; it becomes a letter so that the path ends in a
// name.
Text pathOfLength(std::size_t n) {
    Text p = u"C:\\";
    while (p.size() < n) p += (p.size() % 50 == 0) ? u'\\' : u'a';
    if (p.back() == u'\\') p.back() = u'b';
    return p;
}

}  // namespace

TEST(CheckSafePath, LexicalRules) {
    struct Case {
        Text path;
        const char* expected;  // nullptr: accepted
    };
    const char* shortLocal = "Bitte einen kurzen lokalen Pfad wählen.";
    const char* invalid = "Ungültiger Pfad.";
    const Case cases[] = {
        {pathOfLength(257), nullptr},
        {pathOfLength(258), shortLocal},
        {u"C:\\Spiele\\RASENKO 3", nullptr},
        {u"c:/Spiele/RASENKO 3/", nullptr},
        {u"C:\\", nullptr},
        {u"C:\\Spiele\\\\doppelt", nullptr},
        {u"", shortLocal},
        {u"C:", shortLocal},
        {u"C:Spiele", shortLocal},
        {u"Spiele\\RASENKO 3", shortLocal},
        {u"\\Spiele", shortLocal},
        {u"\\\\server\\freigabe\\Spiele", shortLocal},
        {u"//server/freigabe/Spiele", shortLocal},
        {u"\\\\?\\C:\\Spiele", shortLocal},
        {u"1:\\Spiele", shortLocal},
        {u"C:\\Spiele\\..\\Windows", invalid},
        {u"C:\\Spiele\\.\\RASENKO", invalid},
        {u"C:\\Spiele\\..", invalid},
        {u"C:\\Spiele\\a:b", invalid},
        {u"C:\\Spiele\\datei.txt:stream", invalid},
        {Text(u"C:\\Spiele\\a\0b", 13), invalid},
        {u"C:\\Spiele\\...\\x", nullptr},
        {u"C:\\Spiele\\.versteckt", nullptr},
    };
    for (const Case& c : cases) {
        // A new probe for each path, so that its record shows only the lookups of this one.
        ScriptedProbe probe;
        const auto got = r3test::failureUtf8Of([&] { checkSafePath(c.path, probe); });
        if (c.expected) {
            EXPECT_EQ(got.value_or("(accepted)"), c.expected) << toUtf8(c.path);
            // A path refused by its text is never looked up.
            EXPECT_TRUE(probe.asked.empty()) << toUtf8(c.path);
        } else {
            EXPECT_EQ(got, std::nullopt) << toUtf8(c.path);
        }
    }
}

TEST(CheckSafePath, AsksEachPrefixBelowTheRootInOrder) {
    ScriptedProbe probe;
    // Mixes both separators, a doubled one and a trailing one. The prefixes expected below use
    // single backslashes, have no empty component and leave out the drive root.
    checkSafePath(u"C:/Spiele\\\\RASENKO 3/saves\\", probe);
    const std::vector<Text> expected = {u"C:\\Spiele", u"C:\\Spiele\\RASENKO 3", u"C:\\Spiele\\RASENKO 3\\saves"};
    // None of these prefixes exists for the probe, yet all three are asked about: a missing folder
    // does not end the walk.
    EXPECT_EQ(probe.asked, expected);
}

TEST(CheckSafePath, AttributesOfPrefixes) {
    struct Case {
        const char* name;
        std::map<Text, PathProbe::Attributes> known;
        const char* expected;
        // The default lets rows without links leave this field out.
        std::map<Text, PathProbe::Linked> links = {};
    };
    const PathProbe::Attributes kFile{true, 0, 0x20};
    const std::map<Text, PathProbe::Attributes> plainPath = {{u"C:\\A", kFolder}, {u"C:\\A\\B", kFolder}, {u"C:\\A\\B\\c.txt", kFile}};
    // Errors 2 and 3 mean that nothing is there and pass; any other error, such as 5 or 123 here,
    // is reported as not accessible. The reparse bit 0x400 refuses folders and files alike, as in
    // 0x420 for a file link. The message names the prefix that failed.
    const Case cases[] = {
        // Under Wine a Unix link to a file has plain attributes: only opening it tells.
        {"file link with plain attributes", plainPath, "Verknüpfungen und Junctions werden nicht verwendet: C:\\A\\B\\c.txt",
         {{u"C:\\A\\B\\c.txt", PathProbe::Linked::yes}}},
        {"file that cannot be opened", plainPath, "Pfad nicht zugänglich: C:\\A\\B\\c.txt",
         {{u"C:\\A\\B\\c.txt", PathProbe::Linked::cannotTell}}},
        // Folders show their links by the reparse bit; they are not opened.
        {"folder is never opened", plainPath, nullptr, {{u"C:\\A\\B", PathProbe::Linked::cannotTell}}},
        {"existing folders and file", {{u"C:\\A", kFolder}, {u"C:\\A\\B", kFolder}, {u"C:\\A\\B\\c.txt", {true, 0, 0x20}}}, nullptr},
        {"not yet existing tail", {{u"C:\\A", kFolder}}, nullptr},
        {"file not found", {{u"C:\\A", {false, 2, 0}}}, nullptr},
        {"second folder is a junction", {{u"C:\\A", kFolder}, {u"C:\\A\\B", kJunction}},
         "Verknüpfungen und Junctions werden nicht verwendet: C:\\A\\B"},
        {"file symlink at the end", {{u"C:\\A", kFolder}, {u"C:\\A\\B", kFolder}, {u"C:\\A\\B\\c.txt", {true, 0, 0x420}}},
         "Verknüpfungen und Junctions werden nicht verwendet: C:\\A\\B\\c.txt"},
        {"access denied", {{u"C:\\A", {false, 5, 0}}}, "Pfad nicht zugänglich: C:\\A"},
        {"bad name from the system", {{u"C:\\A", kFolder}, {u"C:\\A\\B", {false, 123, 0}}},
         "Pfad nicht zugänglich: C:\\A\\B"},
    };
    for (const Case& c : cases) {
        ScriptedProbe probe;
        probe.known = c.known;
        probe.links = c.links;
        const auto got = r3test::failureUtf8Of([&] { checkSafePath(u"C:\\A\\B\\c.txt", probe); });
        if (c.expected) EXPECT_EQ(got.value_or("(accepted)"), c.expected) << c.name;
        else EXPECT_EQ(got, std::nullopt) << c.name;
    }
}

TEST(CheckSafePath, WineHomeIsTheOnlyExceptedMountPoint) {
    struct Case {
        Text path;
        Text reparsePrefix;
        bool wineSaysHome;
        bool accepted;
        // Whether the mount-point question is put at all. It is asked only for the one prefix that
        // could be excepted, in either case, so a probe that would answer yes cannot excuse
        // another folder.
        bool wineAsked;
    };
    const Case cases[] = {
        {u"Z:\\home\\spieler\\R3", u"Z:\\home", true, true, true},
        {u"z:\\HOME\\spieler\\R3", u"z:\\HOME", true, true, true},
        // Windows, or a real junction at that place: the mount-point test says no.
        {u"Z:\\home\\spieler\\R3", u"Z:\\home", false, false, true},
        // Only the exact prefix Z:\home, never another folder and never a deeper one.
        {u"Y:\\home\\spieler", u"Y:\\home", true, false, false},
        {u"Z:\\homes\\spieler", u"Z:\\homes", true, false, false},
        {u"Z:\\home\\spieler\\R3", u"Z:\\home\\spieler", true, false, false},
    };
    for (const Case& c : cases) {
        ScriptedProbe probe;
        probe.wineHome = c.wineSaysHome;
        // The only prefix known to the probe. In the last case Z:\home itself is reported as
        // missing, and the walk still reaches the junction at Z:\home\spieler and refuses it.
        probe.known[c.reparsePrefix] = kJunction;
        const auto got = r3test::failureUtf8Of([&] { checkSafePath(c.path, probe); });
        EXPECT_EQ(!got.has_value(), c.accepted) << toUtf8(c.path) << " " << got.value_or("");
        if (!c.accepted) {
            // The message repeats the prefix as the caller spelled it.
            EXPECT_EQ(got.value_or(""), "Verknüpfungen und Junctions werden nicht verwendet: " + toUtf8(c.reparsePrefix));
        }
        EXPECT_EQ(!probe.askedWine.empty(), c.wineAsked) << toUtf8(c.path);
    }
}

TEST(CheckSafeRelativeName, Components) {
    struct Case {
        const char* name;  // UTF-8
        const char* expected;
    };
    // Device names count without regard to case and up to the first dot, so "prn.tar.gz" is
    // refused; a space before the dot does not help, as in "CON .txt". COM and LPT are reserved
    // with a single digit, 0 included, or a superscript one, so COM10 and COMx are ordinary. A
    // doubled, leading or trailing separator yields an empty component, which is why those
    // messages end after the colon.
    const Case cases[] = {
        {"Data/misc.cpr", nullptr},
        {"Data.r3\\Wappen\\Verein01.bmp", nullptr},
        {"COM10.dat", nullptr},
        {"console.txt", nullptr},
        {"LPT10", nullptr},
        {"COMx.dat", nullptr},
        {"Daten/nulls.txt", nullptr},
        {"ordner/.versteckt", nullptr},
        {"Data/aux.txt", "Reservierter Dateiname: aux.txt"},
        {"Com1.dat", "Reservierter Dateiname: Com1.dat"},
        {"texte/LPT\u00B3.x", "Reservierter Dateiname: LPT\u00B3.x"},
        {"COM\u00B9", "Reservierter Dateiname: COM\u00B9"},
        {"lpt0.txt", "Reservierter Dateiname: lpt0.txt"},
        {"NUL", "Reservierter Dateiname: NUL"},
        {"CON .txt", "Reservierter Dateiname: CON .txt"},
        {"a/conin$.log", "Reservierter Dateiname: conin$.log"},
        {"CONOUT$", "Reservierter Dateiname: CONOUT$"},
        {"prn.tar.gz", "Reservierter Dateiname: prn.tar.gz"},
        {"Data/name.", "Ungültiger Dateiname: name."},
        {"Data/name ", "Ungültiger Dateiname: name "},
        {"Data/../x", "Ungültiger Dateiname: .."},
        {"./x", "Ungültiger Dateiname: ."},
        {"Data/a:b.txt", "Ungültiger Dateiname: a:b.txt"},
        {"Data/a~1.txt", "Ungültiger Dateiname: a~1.txt"},
        {"x/<y>", "Ungültiger Dateiname: <y>"},
        {"x/a|b", "Ungültiger Dateiname: a|b"},
        {"x/a*b", "Ungültiger Dateiname: a*b"},
        {"x/a\"b", "Ungültiger Dateiname: a\"b"},
        {"x/a?b", "Ungültiger Dateiname: a?b"},
        {"Data//misc.cpr", "Ungültiger Dateiname: "},
        {"/Data/misc.cpr", "Ungültiger Dateiname: "},
        {"Data/", "Ungültiger Dateiname: "},
        {"", "Ungültiger Dateiname: "},
        {"Data/a\tb", "Steuerzeichen im Dateinamen."},
        {"Data/a\x1F", "Steuerzeichen im Dateinamen."},
        // The first failing component decides, in path order.
        {"aux/a:b", "Reservierter Dateiname: aux"},
    };
    for (const Case& c : cases) {
        const auto got = r3test::failureUtf8Of([&] { checkSafeRelativeName(fromUtf8(c.name)); });
        if (c.expected) EXPECT_EQ(got.value_or("(accepted)"), c.expected) << c.name;
        else EXPECT_EQ(got, std::nullopt) << c.name;
    }
}

// A listing's folder is checked once; the entries below it probe only their own
// components, and every lexical rule still holds for the whole path.
TEST(CheckSafePath, BelowACheckedFolderOnlyTheRestIsProbed) {
    // This folder is 32 characters long. With a separator and 240 letters the path reaches 273 and
    // is refused, although the part below the folder would fit on its own.
    const Text root = u"C:\\Daten\\Rasenko3-HD-Fan\\Profile";
    struct Case {
        const char* what;
        Text path;
        // Shows how much was skipped: nothing up to and including the root is asked when the path
        // lies below it, and the whole path otherwise. Belonging is decided by exact text ending
        // at a separator, so neither "Profilex" nor a lower-case drive letter gets the shortcut.
        std::vector<Text> asked;
        const char* expected;  // nullptr: accepted
    } cases[] = {
        {"inside", root + u"\\RF-a\\profil.txt", {root + u"\\RF-a", root + u"\\RF-a\\profil.txt"}, nullptr},
        {"a sibling with the same beginning is probed whole", u"C:\\Daten\\Rasenko3-HD-Fan\\Profilex\\p.txt",
         {u"C:\\Daten", u"C:\\Daten\\Rasenko3-HD-Fan", u"C:\\Daten\\Rasenko3-HD-Fan\\Profilex",
          u"C:\\Daten\\Rasenko3-HD-Fan\\Profilex\\p.txt"},
         nullptr},
        {"another spelling is probed whole", u"c:\\Daten\\Rasenko3-HD-Fan\\Profile\\RF-a",
         {u"c:\\Daten", u"c:\\Daten\\Rasenko3-HD-Fan", u"c:\\Daten\\Rasenko3-HD-Fan\\Profile",
          u"c:\\Daten\\Rasenko3-HD-Fan\\Profile\\RF-a"},
         nullptr},
        {"a junction below is refused", root + u"\\RF-j\\profil.txt", {root + u"\\RF-j"},
         "Verknüpfungen und Junctions werden nicht verwendet: C:\\Daten\\Rasenko3-HD-Fan\\Profile\\RF-j"},
        {"lexical rules over the whole path", root + u"\\..\\x", {}, "Ungültiger Pfad."},
        {"the length over the whole path", root + u"\\" + Text(240, u'a'), {}, "Bitte einen kurzen lokalen Pfad wählen."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedProbe probe;
        // Known in all cases but met only by the one that passes through it; the remaining
        // prefixes count as not existing.
        probe.known[root + u"\\RF-j"] = kJunction;
        EXPECT_EQ(r3test::failureUtf8Of([&] { checkSafePathBelow(root, c.path, probe); }),
                  c.expected ? std::optional<std::string>(c.expected) : std::nullopt);
        // After a refusal the record ends at the junction, so the file behind it is not asked
        // about. Paths refused by their text leave it empty.
        EXPECT_EQ(probe.asked, c.asked);
    }
    // A file that is then read through the seam's link-checked read: its folder is probed,
    // the file itself is left to that read.
    ScriptedProbe probe;
    probe.known[root + u"\\RF-a"] = kFolder;
    checkSafeFileToReadBelow(root, root + u"\\RF-a\\profil.txt", probe);
    EXPECT_EQ(probe.asked, std::vector<Text>{root + u"\\RF-a"});
    // Leaving the last component unprobed does not exempt it from the text rules: ".." in the
    // place of the file name is still refused.
    EXPECT_EQ(r3test::failureUtf8Of([&] { checkSafeFileToReadBelow(root, root + u"\\RF-a\\..", probe); }),
              "Ungültiger Pfad.");
}
