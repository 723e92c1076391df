// The FXP patch on the host, under the sanitizers: the patch tables as the release archive
// carries them, the event text storage, and the application inside a staged change on the
// in-memory file system, with the test world's game files and release archives made in
// memory by the world's own generator (the build data's digests are the world's).
#include "launcher/content/fxp_apply.h"
#include "launcher/content/fxp_patch.h"
#include "launcher/profiles/file_check.h"
#include "launcher/profiles/profile_files.h"
#include "testworld/gen/fxp_release.h"
#include "testworld/gen/game_files.h"
#include "testworld/gen/world.h"
#include "tests/launcher/profiles/crash_scenes.h"
#include "tests/support/memory_seam.h"

#include "builddata/build_data.h"
#include "launcher/base/sha256.h"

#include <gtest/gtest.h>

namespace {

using namespace launcher;
using namespace launcher::fxp;
using r3test::crash::failureText;
using r3test::crash::putFile;
using r3test::crash::treeOf;

// UTF-8 form of the mismatch message, since failureText results are compared as std::string. Many
// different refusals end in this same text, so a passing comparison does not tell which check
// refused; a new bad case should therefore differ from good input in one point only.
const std::string kMismatch = toUtf8(kFxpMismatch);
// Word for word the text that checkFxpProfile below builds for a wrong program digest, so a change
// of wording has to be made in both places.
const std::string kExeDigestWrong =
    "Prüfsumme stimmt nicht: rasenko3.exe\nBitte ein neues Profil aus einer sauberen Installation anlegen.";

std::string str(const testworld::Bytes& b) { return std::string(b.begin(), b.end()); }

// The world's FXP files and releases, made once.
struct FxpFiles {
    std::string program;  // a game program with the bytes the "$Exe" lines expect
    std::string rch[3];   // plain, FXP, FXP with option S
    std::string saq[2];   // plain, FXP
    testworld::FxpRelease current, older;
};

// The lambda runs on the first call only, and every later call returns the same object. Tests
// share it across the whole run, so they copy a string before changing it.
const FxpFiles& files() {
    static const FxpFiles f = [] {
        FxpFiles f;
        // The default seed is the one the build data's digests belong to; files generated from
        // another seed would have other bytes, and the digest comparisons would fail.
        const std::uint64_t seed = testworld::Options{}.seed;
        testworld::Bytes program = testworld::gameImage(4984899, seed, 0x3E1C4A00);
        f.program = str(program);
        const testworld::Bytes rch[3] = {testworld::dialogFile(seed, testworld::DialogState::Plain),
                                         testworld::dialogFile(seed, testworld::DialogState::Fxp),
                                         testworld::dialogFile(seed, testworld::DialogState::FxpWithS)};
        for (int i = 0; i < 3; ++i) f.rch[i] = str(rch[i]);
        f.saq[0] = str(testworld::eventTextFile(testworld::eventTexts(false)));
        f.saq[1] = str(testworld::eventTextFile(testworld::eventTexts(true)));
        // The release is made from the same dialog files and event texts that are kept above, so a
        // file patched by its script can be compared with rch[1], rch[2] and saq[1] or their
        // digests.
        f.current = testworld::fxpRelease("1.50", rch[0], rch[1], rch[2], testworld::eventTexts(false),
                                          testworld::eventTexts(true));
        // Same dialog files and event texts as for 1.50, only the version differs. That is why one
        // digest such as "rch_fxp" holds after installing either version.
        f.older = testworld::fxpRelease("1.47.1", rch[0], rch[1], rch[2], testworld::eventTexts(false),
                                        testworld::eventTexts(true));
        return f;
    }();
    return f;
}

// Returns a copy, so a test can cut or flip bytes in it without touching the shared files.
std::string archiveOf(bool older) { return str(older ? files().older.archive : files().current.archive); }

// fxp::package as the launcher has it, over the world's archives: each script proved by
// the build data's size and digest. Counts the scripts asked for.
ScriptSource worldPackage(int* asked = nullptr) {
    // The counter is captured as a pointer and has to outlive the returned source. It goes up
    // before the archive is checked, so a request that ends in a refusal counts too.
    return [asked](bool older) {
        if (asked) ++*asked;
        return scriptFromArchive(archiveOf(older), release(older));
    };
}

std::string digest(const std::string& b) { return sha256Hex(b.data(), b.size()); }
// The key must exist in the "file_check" table, because the looked-up value is dereferenced
// directly.
std::string table(const char* key) { return std::string(*build_data::value("file_check", key)); }

// ---- the patch tables --------------------------------------------------------------------

TEST(FxpTables, TheWorldsArchivesMatchTheBuildData) {
    for (bool older : {false, true}) {
        const Release& r = release(older);
        const std::string script = scriptFromArchive(archiveOf(older), r);
        EXPECT_EQ(script, (older ? files().older : files().current).script);
        // bytePatches skips lines that hold no patch, so a patch line it failed to recognise would
        // go unnoticed without these exact counts.
        EXPECT_EQ(bytePatches(section(script, "$Exe = @{")).size(), older ? 98u : 120u);
        EXPECT_EQ(bytePatches(section(script, "$Rch = @{")).size(), older ? 1u : 2u);
        EXPECT_EQ(textPatches(section(script, "$Saq = @{")).size(), 20u);
    }
    // These tie the generator to the build data: if one changes without the other, this test
    // points at the digests before the installation tests fail for the same reason. The digests
    // for "rch_fxp" and "saq_plain" are compared in InstallSwitchOptionsAndRemove.
    EXPECT_EQ(table("rch_plain"), digest(files().rch[0]));
    EXPECT_EQ(table("rch_fxp_s"), digest(files().rch[2]));
    EXPECT_EQ(table("saq_fxp"), digest(files().saq[1]));
}

TEST(FxpTables, AnArchiveThatIsNotTheReleaseIsRefused) {
    const Release& r = release(false);
    std::string archive = archiveOf(false);
    std::string flipped = archive;
    // Flips the lowest bit of one byte behind the script's start. The archive keeps its length, so
    // a comparison of sizes alone would accept it.
    flipped[r.scriptPos + 10] ^= 1;
    // A script position past the end must not be read, even with a matching digest.
    Release outside = r;
    outside.scriptPos = archive.size();
    const std::pair<std::string, std::string> cases[] = {
        {"truncated", archive.substr(0, archive.size() / 2)},
        {"one byte longer", archive + "x"},
        {"one byte changed", flipped},
    };
    for (const auto& c : cases) EXPECT_EQ(failureText([&] { scriptFromArchive(c.second, r); }), kMismatch) << c.first;
    EXPECT_EQ(failureText([&] { scriptFromArchive(archive, outside); }), kMismatch);
    Release longer = r;
    longer.scriptLength += 1;  // the data inflates to one byte less than the table says
    EXPECT_EQ(failureText([&] { scriptFromArchive(archive, longer); }), kMismatch);
}

TEST(FxpTables, SectionsRunToTheNextDollar) {
    const std::string script = "x $Exe = @{ a\nb $Rch = @{ c $Saq = @{ d";
    EXPECT_EQ(section(script, "$Exe = @{"), " a\nb ");
    // No dollar follows the last section, so it runs to the end of the script instead of being
    // refused.
    EXPECT_EQ(section(script, "$Saq = @{"), " d");
    EXPECT_EQ(failureText([&] { section("no sections", "$Exe = @{"); }), kMismatch);
}

TEST(FxpTables, BytePatchLines) {
    const auto line = [](const std::string& fields) { return "  @{ " + fields + " }\n"; };
    // The first line shows what the parser tolerates: of the group 'Sx' only the first letter
    // counts, hex digits may mix upper and lower case, and of several Alt entries the first is
    // taken, so 'abCD' gives AB CD and 'ffff' is ignored. The line without a patch, ended by CR
    // LF, is skipped and not refused.
    const std::vector<BytePatch> good =
        bytePatches(line("Gruppe = 'Sx'; Offset = 0x1A; Alt = @('abCD', 'ffff'); Neu = '0102'") +
                    "  no patch on this line\r\n" + line("Gruppe = 'B'; Offset = 0x0; Alt = @('00'); Neu = 'FF'"));
    ASSERT_EQ(good.size(), 2u);
    EXPECT_EQ(good[0].group, 'S');
    EXPECT_EQ(good[0].offset, 0x1Au);
    EXPECT_EQ(good[0].oldBytes, std::string("\xAB\xCD"));
    EXPECT_EQ(good[0].newBytes, std::string("\x01\x02"));

    // Equal lengths do not hide the other errors: '000' and '010' both have three digits, and two
    // empty strings match as well, yet both lines are refused. 0x100000000 is one more than the
    // largest 32-bit offset, 0xFFFFFFFF.
    const char* const bad[] = {
        "Offset = 0x10; Alt = @('00'); Neu = '01'",                      // no group
        "Gruppe = ''; Offset = 0x10; Alt = @('00'); Neu = '01'",         // empty group
        "Gruppe = 'B'; Offset = 0x10 Alt = @('00'); Neu = '01'",          // offset without its end
        "Gruppe = 'B'; Offset = 0x; Alt = @('00'); Neu = '01'",          // empty offset
        "Gruppe = 'B'; Offset = 0x1G; Alt = @('00'); Neu = '01'",        // not hex
        "Gruppe = 'B'; Offset = 0x100000000; Alt = @('00'); Neu = '01'", // beyond 32 bits
        "Gruppe = 'B'; Offset = 0x10; Alt = @('000'); Neu = '010'",      // odd digit count
        "Gruppe = 'B'; Offset = 0x10; Alt = @('0g'); Neu = '01'",        // malformed hex
        "Gruppe = 'B'; Offset = 0x10; Alt = @('0000'); Neu = '01'",      // lengths differ
        "Gruppe = 'B'; Offset = 0x10; Alt = @(''); Neu = ''",            // nothing to patch
        "Gruppe = 'B'; Offset = 0x10; Alt = @('00'); Neu = '01",         // no end quote
        "Gruppe = 'B'; Offset = 0x10; Neu = '01'",                       // no old bytes
    };
    for (const char* b : bad) EXPECT_EQ(failureText([&] { bytePatches(line(b)); }), kMismatch) << b;
}

TEST(FxpTables, GroupsAndTheirOptionBits) {
    const std::pair<char, std::uint32_t> activeAt[] = {{'B', 1}, {'L', 2}, {'A', 4}, {'S', 8}, {'W', 16}};
    for (const auto& [group, bit] : activeAt) {
        EXPECT_TRUE(groupActive(group, bit)) << group;
        // 31 sets all five option bits, so this leaves the other four on; for 'B' that is 30. A
        // group that answered to a bit of another group would show up here.
        EXPECT_FALSE(groupActive(group, 31 & ~bit)) << group;
    }
    // 'E' has no bit of its own: it is active as soon as 8 or 16 is set. 7 is 1 + 2 + 4 and
    // contains neither.
    EXPECT_TRUE(groupActive('E', 8));
    EXPECT_TRUE(groupActive('E', 16));
    EXPECT_FALSE(groupActive('E', 7));
    // An unknown group is an error even with every option on, not merely inactive; the letters are
    // case-sensitive, so 'b' is not 'B'.
    for (char unknown : {'b', 'X', '\0'})
        EXPECT_EQ(failureText([&] { groupActive(unknown, 31); }), kMismatch) << int(unknown);
}

TEST(FxpTables, AByteSectionChecksEveryLineBeforeItChangesAnything) {
    const std::string section =
        "@{ Gruppe = 'B'; Offset = 0x0; Alt = @('0102'); Neu = 'A1A2' }\n"
        "@{ Gruppe = 'S'; Offset = 0x2; Alt = @('03'); Neu = 'B3' }\n"
        "@{ Gruppe = 'E'; Offset = 0x3; Alt = @('04'); Neu = 'C4' }\n";
    std::string data = "\x01\x02\x03\x04";
    // The numbers are the flags the data has now, the flags wanted, and the count of patch lines
    // the section must have. From 0 to 1 only 'B' becomes active, so offsets 0 and 1 change and
    // the rest stays.
    applyByteSection(data, section, 0, 1, 3);
    EXPECT_EQ(data, "\xA1\xA2\x03\x04");
    // 9 is 1 + 8: 'B' is active before and after and is left alone, while 'S' and 'E' are written
    // at offsets 2 and 3.
    applyByteSection(data, section, 1, 9, 3);
    EXPECT_EQ(data, "\xA1\xA2\xB3\xC4");
    // Switching a group off writes its old bytes back: offset 2 returns from B3 to 03.
    applyByteSection(data, section, 9, 17, 3);  // S off, W on: E stays
    EXPECT_EQ(data, "\xA1\xA2\x03\xC4");

    const std::string kept = data;
    // From the wrong state, with the wrong count, or a line past the end: unchanged.
    EXPECT_EQ(failureText([&] { applyByteSection(data, section, 1, 0, 3); }), kMismatch);
    // 17 is the true state of the data here, but the section has three lines and two are
    // announced.
    EXPECT_EQ(failureText([&] { applyByteSection(data, section, 17, 0, 2); }), kMismatch);
    // The added line covers offsets 3 and 4, while the data ends at offset 3. Going from 17 to 1
    // would also switch 'E' off, so the unchanged data below shows that the valid lines were not
    // written before the bad one was found.
    const std::string outside = section + "@{ Gruppe = 'B'; Offset = 0x3; Alt = @('0405'); Neu = '0000' }\n";
    EXPECT_EQ(failureText([&] { applyByteSection(data, outside, 17, 1, 4); }), kMismatch);
    // In 32-bit arithmetic 0xFFFFFFFF + 2 wraps round to 1, which would pass a comparison with the
    // data's size; the range check must not be fooled by that.
    const std::string wrapping = "@{ Gruppe = 'B'; Offset = 0xFFFFFFFF; Alt = @('0102'); Neu = '0000' }\n";
    EXPECT_EQ(failureText([&] { applyByteSection(data, wrapping, 0, 1, 1); }), kMismatch);
    EXPECT_EQ(data, kept);
}

// ---- the event texts ---------------------------------------------------------------------

std::string eventFile(const std::string& payload) {
    // Eight header bytes come before the stored payload, and the file gets its full size before
    // encodeEvents fills it.
    std::string file(8 + payload.size(), '\0');
    const auto p = static_cast<std::uint32_t>(payload.size());
    // The payload length goes into the first four bytes, lowest byte first: 300 is 0x12C and
    // becomes 2C 01 00 00. Bytes 4 to 7 then get a marker that shows whether encoding leaves them
    // alone.
    for (int i = 0; i < 4; ++i) file[i] = static_cast<char>(p >> (8 * i));
    file.replace(4, 4, "KEEP");
    encodeEvents(file, payload);
    return file;
}

TEST(FxpEvents, StorageRoundTripsAndKeepsTheHeader) {
    // The explicit length keeps the zero byte in the first payload. The second is longer than 255
    // bytes, so its length needs more than one header byte.
    for (const std::string& payload : {std::string("a\0", 2), std::string(300, 'x')}) {
        const std::string file = eventFile(payload);
        EXPECT_EQ(decodeEvents(file), payload);
        EXPECT_EQ(file.substr(4, 4), "KEEP");
    }
    // The world's files decode to its texts.
    EXPECT_EQ(decodeEvents(files().saq[0]).find("Der Platzwart meldet Frost auf dem Rasen."), 0u);

    // Three bad headers: a length of 0, a length of 4 with only three bytes stored, and a file of
    // four bytes that cannot hold the eight header bytes.
    std::string zero = eventFile("abc");
    zero[0] = 0;
    std::string beyond = eventFile("abc");
    beyond[0] = 4;
    for (const std::string& f : {zero, beyond, std::string("\x01\0\0\0", 4)})
        EXPECT_EQ(failureText([&] { decodeEvents(f); }), kMismatch);
}

std::string hexOfText(const std::string& s) {
    return build_data::hexText(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}
std::string textLine(int nr, const std::string& old, const std::string& now) {
    return "@{ Nr = " + std::to_string(nr) + "; Alt = '" + hexOfText(old) + "'; Neu = '" + hexOfText(now) + "' }\n";
}

TEST(FxpEvents, TextSectionInstallsAndRemoves) {
    // Records end in a zero byte and are numbered from 1. The explicit 20 is needed because the
    // text contains zeros. "zwo" is one byte shorter and "dreii" one byte longer, so the patched
    // payload has 20 bytes again.
    const std::string plain = std::string("eins\0zwei\0drei\0vier\0", 20);
    const std::string patched = std::string("eins\0zwo\0dreii\0vier\0", 20);
    const std::string section = textLine(2, "zwei", "zwo") + textLine(3, "drei", "dreii");
    std::string payload = plain;
    applyTextSection(payload, section, true, 2);
    EXPECT_EQ(payload, patched);
    // Removing uses the same lines the other way round: the new text must be found and the old one
    // is put back.
    applyTextSection(payload, section, false, 2);
    EXPECT_EQ(payload, plain);

    // Each section has the two lines that are announced, so the line count is not what refuses it.
    // "zw" to "zx" keeps the length, so only comparing the whole record catches it, and the line
    // for number zero changes no text, which leaves the number as its fault.
    const std::pair<const char*, std::string> bad[] = {
        {"installed twice", textLine(2, "zwo", "zwei") + textLine(3, "dreii", "drei")},
        {"a record that only starts with the old text", textLine(2, "zw", "zx") + textLine(3, "drei", "drei")},
        {"numbers going back", textLine(3, "drei", "dreii") + textLine(2, "zwei", "zwo")},
        {"a record past the last", textLine(2, "zwei", "zwo") + textLine(9, "x", "y")},
        {"number zero", textLine(0, "eins", "eins") + textLine(2, "zwei", "zwei")},
        {"the payload length changes", textLine(2, "zwei", "zwo") + textLine(3, "drei", "drei")},
    };
    for (const auto& c : bad) {
        std::string p = plain;
        EXPECT_EQ(failureText([&] { applyTextSection(p, c.second, true, 2); }), kMismatch) << c.first;
        // Some of these sections begin with a line that is valid by itself, so this also shows
        // that nothing is written until the whole section has passed.
        EXPECT_EQ(p, plain) << c.first;
    }
    std::string p = plain;
    EXPECT_EQ(failureText([&] { applyTextSection(p, section, true, 20); }), kMismatch) << "line count";
}

// ---- the application in a staged change ----------------------------------------------

// The profile check the launcher runs, but for a program whose digest only the record
// knows (the scenes' program is not an original edition's).
void checkFxpProfile(FileSeam& fs, const Profile& p) {
    const Text game = joinPath(p.folder, u"Spiel");
    for (const FileCheckStep& step : fileCheckPlan(p)) {
        if (step.kind != FileCheckStep::Kind::Digest) continue;
        const Text path = joinPath(game, step.file);
        if (step.file == u"D3D_Dll.dll") continue;
        // The program is compared with the digest in the record, other files with the first digest
        // their step lists. A change that patches the program therefore has to update exeDigest as
        // well, or the profile is refused.
        const Text expected = step.file == u"rasenko3.exe" ? p.exeDigest : step.digests.front();
        require(seamFileSha256(fs, path) == expected,
                u"Prüfsumme stimmt nicht: " + leafOf(path) +
                    u"\nBitte ein neues Profil aus einer sauberen Installation anlegen.");
    }
    require(fs.attributes(joinPath(game, u"saves")).isFolder(), u"Spielstandordner fehlt.");
}

struct Scene {
    r3test::MemorySeam mem;
    Text data = u"C:\\r3\\fxp";
    Profile p;
    // Each call makes a new space over the same mem, so files changed through one space are seen
    // by the next one and by file().
    ProfileSpace space() { return ProfileSpace{mem, data, nullptr, checkFxpProfile}; }
    std::string file(const char16_t* rel) {
        return readWholeFile(mem, joinPath(joinPath(p.folder, u"Spiel"), rel), 1 << 27).bytes;
    }
    Scene() {
        mem.folder(data);
        p = r3test::crash::makeProfile(mem, data, u"RF-1-1", u"Alpha", files().program);
        const Text game = joinPath(p.folder, u"Spiel");
        putFile(mem, joinPath(game, u"deb\\MeineDialoge.rch"), files().rch[0]);
        putFile(mem, joinPath(game, u"texte\\ereignis.saq"), files().saq[0]);
        // Must come before formatProfile: the text written to profil.txt is made from p, and the
        // record on disk has to carry the digest of the program in the folder.
        p.exeDigest = fromUtf8(digest(files().program));
        const Text text = formatProfile(p);
        // The record is stored as UTF-16 code units just as they lie in memory, hence two bytes
        // for each unit.
        putFile(mem, joinPath(p.folder, u"profil.txt"),
                std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    }
};

// Offsets where two files differ.
std::vector<std::size_t> differences(const std::string& a, const std::string& b) {
    std::vector<std::size_t> out;
    // Stops at the end of the shorter string and does not report a difference in length. Byte
    // patches replace bytes one for one, so patched files keep their length.
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out.push_back(i);
    return out;
}

// Whether every offset lies in a line of one of `groups` of the section.
bool onlyInGroups(const std::vector<std::size_t>& offsets, std::string_view sectionText, std::string_view groups) {
    // Several lines may cover one offset, and it is enough if one of them belongs to a wanted
    // group. An empty list gives true, so a caller that expects changes has to check for them
    // separately.
    for (std::size_t at : offsets) {
        bool found = false;
        for (const BytePatch& p : bytePatches(sectionText))
            if (at >= p.offset && at < p.offset + p.oldBytes.size())
                found = found || groups.find(p.group) != std::string_view::npos;
        if (!found) return false;
    }
    return true;
}

TEST(FxpApply, InstallSwitchOptionsAndRemove) {
    Scene s;
    int asked = 0;
    // Each step hands on the profile the previous one returned, because flags, version and program
    // digest of that record describe the state the next change starts from.
    const Profile one = changeFxp(s.space(), s.p, 1, u"1.50", worldPackage(&asked));
    EXPECT_EQ(one.fxpFlags, 1u);
    EXPECT_EQ(one.fxpVersion, u"1.50");
    const std::string exe1 = s.file(u"rasenko3.exe"), rch1 = s.file(u"deb\\MeineDialoge.rch");
    const std::string saq1 = s.file(u"texte\\ereignis.saq");
    EXPECT_EQ(digest(rch1), table("rch_fxp"));
    EXPECT_EQ(digest(saq1), table("saq_fxp"));
    EXPECT_EQ(fromUtf8(digest(exe1)), one.exeDigest);
    EXPECT_NE(exe1, files().program);
    // The record on disk says the same.
    EXPECT_EQ(loadProfile(s.mem, s.p.folder), one);

    const Profile nine = changeFxp(s.space(), one, 9, u"1.50", worldPackage(&asked));
    const std::string exe9 = s.file(u"rasenko3.exe"), rch9 = s.file(u"deb\\MeineDialoge.rch");
    const std::string script = files().current.script;
    const std::vector<std::size_t> exeChanged = differences(exe1, exe9);
    EXPECT_FALSE(exeChanged.empty());
    // From 1 to 9 only bit 8 is added, which activates 'S' and with it 'E'; 'B' is active on both
    // sides and must not move.
    EXPECT_TRUE(onlyInGroups(exeChanged, section(script, "$Exe = @{"), "SE"));
    EXPECT_TRUE(onlyInGroups(differences(rch1, rch9), section(script, "$Rch = @{"), "S"));
    EXPECT_EQ(digest(rch9), table("rch_fxp_s"));
    // The event texts do not depend on option S, so switching it leaves that file byte for byte as
    // it was.
    EXPECT_EQ(s.file(u"texte\\ereignis.saq"), saq1);

    const Profile none = changeFxp(s.space(), nine, 0, u"1.50", worldPackage(&asked));
    EXPECT_EQ(none.fxpFlags, 0u);
    // Removal clears the version even though "1.50" is passed in, and the program returns to its
    // original bytes.
    EXPECT_EQ(none.fxpVersion, u"");
    EXPECT_EQ(s.file(u"rasenko3.exe"), files().program);
    EXPECT_EQ(digest(s.file(u"deb\\MeineDialoge.rch")), table("rch_plain"));
    EXPECT_EQ(digest(s.file(u"texte\\ereignis.saq")), table("saq_plain"));
    EXPECT_EQ(none.exeDigest, s.p.exeDigest);
    // One request for each of the three changes; removal needs the script too, as it holds the old
    // bytes and texts to put back.
    EXPECT_EQ(asked, 3);
}

TEST(FxpApply, RefusalsLeaveTheProfileAsItWas) {
    struct Case {
        const char* what;
        std::uint32_t flags;
        const char16_t* version;
        std::function<void(Scene&)> prepare;
        std::string message;
    };
    // The flag cases in numbers: 4 lacks bit 0, 5 is 4 + 1 and is refused for 1.47.1 only because
    // of the 4, and 33 is 32 + 1, with a bit above the known ones that end at 16.
    const Case cases[] = {
        {"flags 4 without bit 0", 4, u"1.50", nullptr, kMismatch},
        {"flags 4 for 1.47.1", 5, u"1.47.1", nullptr, kMismatch},
        {"flags 32", 33, u"1.50", nullptr, kMismatch},
        {"an unknown version", 1, u"1.49", nullptr, kMismatch},
        {"the program changed by another tool", 1, u"1.50",
         [](Scene& s) {
             // The program changes but exeDigest in the record does not, so the two no longer
             // agree.
             const testworld::Bytes program(files().program.begin(), files().program.end());
             putFile(s.mem, joinPath(s.p.folder, u"Spiel\\rasenko3.exe"), str(testworld::handPatchedImage(program, 7)));
         },
         kExeDigestWrong},
        {"the FXP lock set", 1, u"1.50", [](Scene& s) { s.p.lock = 4; }, "Bitte FXP zuerst freigeben."},
    };
    for (const Case& c : cases) {
        Scene s;
        // Runs before the tree is recorded, so the comparison afterwards covers only what
        // changeFxp did. Cases without preparation hold an empty function, which must not be
        // called.
        if (c.prepare) c.prepare(s);
        const auto before = treeOf(s.mem, s.data);
        int asked = 0;
        EXPECT_EQ(failureText([&] { changeFxp(s.space(), s.p, c.flags, c.version, worldPackage(&asked)); }), c.message)
            << c.what;
        EXPECT_EQ(treeOf(s.mem, s.data), before) << c.what;
    }
}

TEST(FxpApply, OlderVersionsAreReplacedOnlyByTheCurrentOne) {
    Scene s;
    const Profile older = changeFxp(s.space(), s.p, 3, u"1.47.1", worldPackage());
    EXPECT_EQ(older.fxpVersion, u"1.47.1");
    EXPECT_EQ(digest(s.file(u"deb\\MeineDialoge.rch")), table("rch_fxp"));
    const std::string exeOlder = s.file(u"rasenko3.exe");

    // Back from 1.50 to 1.47.1 is refused; the FXP of 1.47.1 goes before 1.50 comes.
    const Profile current = changeFxp(s.space(), older, 3, u"1.50", worldPackage());
    EXPECT_EQ(current.fxpVersion, u"1.50");
    EXPECT_NE(s.file(u"rasenko3.exe"), exeOlder);
    const auto before = treeOf(s.mem, s.data);
    EXPECT_EQ(failureText([&] { changeFxp(s.space(), current, 3, u"1.47.1", worldPackage()); }), kMismatch);
    EXPECT_EQ(treeOf(s.mem, s.data), before);

    // The same as 1.50 put onto a profile without FXP.
    Scene direct;
    const Profile straight = changeFxp(direct.space(), direct.p, 3, u"1.50", worldPackage());
    // Equal program digests show that the upgrade left no bytes of 1.47.1 behind, not even at
    // places that 1.50 does not patch.
    EXPECT_EQ(straight.exeDigest, current.exeDigest);
    EXPECT_EQ(direct.file(u"texte\\ereignis.saq"), s.file(u"texte\\ereignis.saq"));
}

TEST(FxpApply, KeepPutsTheProgramPatchesOntoARebuiltProgram) {
    for (const char16_t* version : {u"1.50", u"1.47.1"}) {
        Scene s;
        // The conversion to Text makes this compare the characters; two plain pointers would
        // compare addresses.
        const std::uint32_t flags = version == Text(u"1.50") ? 9 : 3;
        const Profile installed = changeFxp(s.space(), s.p, flags, version, worldPackage());
        const Text game = joinPath(s.p.folder, u"Spiel");
        const std::string rch = s.file(u"deb\\MeineDialoge.rch"), saq = s.file(u"texte\\ereignis.saq");
        // A Balancing rebuild put a program without FXP in place and recorded its digest.
        putFile(s.mem, joinPath(game, u"rasenko3.exe"), files().program);
        Profile record = installed;
        // Restores the state after a rebuild: the digest is that of the plain program, while flags
        // and version still say that FXP is installed.
        record.exeDigest = s.p.exeDigest;
        int asked = 0;
        // The true asks for the program patches only. "1.50" is passed for both versions, so in
        // the 1.47.1 round the record's version has to win over the argument.
        applyFxp(s.mem, game, record, record.fxpFlags, true, u"1.50", worldPackage(&asked));
        EXPECT_EQ(record.exeDigest, installed.exeDigest);
        EXPECT_EQ(record.fxpVersion, Text(version)) << "the record's version is kept";
        EXPECT_EQ(s.file(u"deb\\MeineDialoge.rch"), rch);
        EXPECT_EQ(s.file(u"texte\\ereignis.saq"), saq);
        EXPECT_EQ(asked, 1);
    }
}

TEST(FxpApply, EveryFailedCallEndsInTheOldOrTheNewProfile) {
    Scene reference;
    const Profile after = changeFxp(reference.space(), reference.p, 9, u"1.50", worldPackage());
    // Only the profile's own folder is compared, here and in the loop, so working files left
    // elsewhere under the data folder do not matter.
    const auto newTree = treeOf(reference.mem, reference.p.folder);
    std::uint64_t n = 1;
    // Round n lets the n-th file call fail, on a fresh scene. The loop ends at the first n the
    // change no longer reaches; 5000 only keeps it from running on without end.
    for (; n < 5000; ++n) {
        Scene s;
        const auto old = treeOf(s.mem, s.p.folder);
        FaultSeam fault(s.mem);
        fault.failAt = n;
        ProfileSpace space{fault, s.data, nullptr, checkFxpProfile};
        bool done = false;
        try {
            changeFxp(space, s.p, 9, u"1.50", worldPackage());
            // True only if the change returned and no call failed. A change that succeeds in spite
            // of an injected failure does not end the loop, as later calls are still untested.
            done = !fault.injected();
        } catch (const Failure&) {
        }
        // Recovery runs over the plain memory files, without the fault, like a later start after
        // an interrupted change.
        recoverInterruptedChanges(s.space());
        const auto now = treeOf(s.mem, s.p.folder);
        EXPECT_TRUE(now == old || now == newTree) << "failed call " << n;
        if (done) break;
    }
    // If the faults were never injected, the first round would succeed and the loop would stop at
    // 1 with nothing tested.
    EXPECT_GT(n, 20u);
    EXPECT_EQ(after.fxpFlags, 9u);
}

}  // namespace
