// Profile files and the profile list over real folders (under Wine here).
#include "launcher/profiles/profile_list.h"

#include "launcher/base/require.h"
#include "launcher/profiles/profile_files.h"

#include <windows.h>

#include "tests/support/failure.h"
#include "tests/support/win_folders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace launcher;

namespace {

using r3test::failureOf;

// Every test gets its own folder from SetUp and loses it in TearDown, so no state passes between
// tests. The "Profile" subfolder is not part of the set-up: a test calls mkdir(profiles()) before
// its first make().
class ProfileFolders : public ::testing::Test {
protected:
    void SetUp() override { data = r3test::freshTestFolder(u"r3-plist-"); }
    void TearDown() override { r3test::removeTree(data); }

    // CreateDirectoryW makes one level and fails if the folder exists, so parents come first and a
    // name is used once. A failed ASSERT leaves only this helper; the calling test runs on.
    static void mkdir(const Text& p) { ASSERT_TRUE(CreateDirectoryW(wide(p).c_str(), nullptr)) << toUtf8(p); }
    static void put(const Text& p, const std::string& bytes) { r3test::writeBytes(p, bytes); }
    static std::string get(const Text& p) { return r3test::readBytes(p); }
    // Raw code units, without byte order mark or terminator: u"8" becomes the two bytes 38 00.
    static std::string utf16(const Text& t) {
        return std::string(reinterpret_cast<const char*>(t.data()), t.size() * 2);
    }
    Text profiles() const { return data + u"\\Profile"; }
    // A complete, valid profile folder made through saveProfile.
    Profile make(const Text& folderName, const Text& name) {
        // Fields not set here keep their defaults. The digest has to be 64 lower-case hex digits
        // for the parser to take it back.
        Profile p;
        p.name = name;
        p.exeDigest = Text(64, u'a');
        p.source = u"C:\\Spiele\\Rasenko 3";
        p.folder = profiles() + u"\\" + folderName;
        mkdir(p.folder);
        saveProfile(p);
        return p;
    }
    Text data;
};

// Keeps the list's order, so comparing the result checks the sorting as well as the content.
std::vector<Text> names(const ProfileList& l) {
    std::vector<Text> out;
    for (const auto& p : l.profiles) out.push_back(p.name);
    return out;
}

}  // namespace

TEST_F(ProfileFolders, SaveWritesTheFormatAndLoadsBack) {
    mkdir(profiles());
    Profile p = make(u"RF-100-1", u"Zweite Liga");
    EXPECT_EQ(get(p.folder + u"\\profil.txt"), utf16(formatProfile(p)));
    EXPECT_EQ(loadProfile(p.folder), p);
    p.fxpFlags = 5;
    p.fxpVersion = u"1.50";
    // The lock is kept in its own file, so it takes a second call: without saveProfileLock the
    // reload below would not return lock 6.
    p.lock = 6;
    saveProfile(p);
    saveProfileLock(p);
    // The length is given because a plain "6\0" would end at its first zero byte and lose half the
    // code unit.
    EXPECT_EQ(get(p.folder + u"\\Fixiert.txt"), std::string("6\0", 2));
    EXPECT_EQ(loadProfile(p.folder), p);
    // Nothing staged is left beside the files.
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(wide(p.folder + u"\\*.tmp-*").c_str(), &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) FindClose(h);
}

TEST_F(ProfileFolders, ReadProfileTextSizeLimits) {
    // 4,094 bytes are 2,047 code units, the longest text accepted; two 'A' bytes (0x41) make one
    // unit 0x4141.
    put(data + u"\\max.txt", std::string(4094, 'A'));
    EXPECT_EQ(readProfileText(data + u"\\max.txt"), Text(2047, u'\x4141'));
    // Each file breaks one rule: 4,096 bytes is even but too long, 3 bytes is short but odd, and
    // the last is short and even but holds U+0000, which has its own message.
    put(data + u"\\big.txt", std::string(4096, 'A'));
    put(data + u"\\odd.txt", std::string(3, 'A'));
    put(data + u"\\zero-unit.txt", std::string("A\0\0\0", 4));
    EXPECT_EQ(failureOf([&] { readProfileText(data + u"\\big.txt"); }), u"Beschädigte Profildatei.");
    EXPECT_EQ(failureOf([&] { readProfileText(data + u"\\odd.txt"); }), u"Beschädigte Profildatei.");
    EXPECT_EQ(failureOf([&] { readProfileText(data + u"\\zero-unit.txt"); }), u"Profildatei unlesbar.");
    EXPECT_TRUE(failureOf([&] { readProfileText(data + u"\\none.txt"); }).has_value());
    // Relative paths never reach the file system.
    EXPECT_TRUE(failureOf([&] { readProfileText(u"max.txt"); }).has_value());
}

TEST_F(ProfileFolders, ListIsSortedAndSkipsUnreadableFoldersUntouched) {
    EXPECT_TRUE(readProfileList(data, u"").profiles.empty());  // no "Profile" folder yet
    mkdir(profiles());
    make(u"RF-3", u"Zebra");
    make(u"RF-1", u"Amateure");
    make(u"RF-2", u"Amateure 2");
    make(u"RF-4", u"Bayern");
    make(u"RF-5", u"amateure");  // lower case sorts after every upper-case letter
    // Three folders that count as skipped: an unknown marker, no "profil.txt" at all, and a good
    // profile whose lock 8 lies outside 0 to 7.
    mkdir(profiles() + u"\\RF-kaputt");
    put(profiles() + u"\\RF-kaputt\\profil.txt", utf16(u"RF9\nx\n"));
    mkdir(profiles() + u"\\RF-leer");
    mkdir(profiles() + u"\\RF-sperre");
    put(profiles() + u"\\RF-sperre\\profil.txt", get(profiles() + u"\\RF-1\\profil.txt"));
    put(profiles() + u"\\RF-sperre\\Fixiert.txt", utf16(u"8"));
    // Staging folders and strays are not profiles at all.
    mkdir(profiles() + u"\\.neu-RF-9");
    // Both strays hold a valid file, so the name alone keeps them out. They are not counted
    // either: skipped stays at 3.
    put(profiles() + u"\\.neu-RF-9\\profil.txt", get(profiles() + u"\\RF-1\\profil.txt"));
    mkdir(profiles() + u"\\rf-klein");
    put(profiles() + u"\\rf-klein\\profil.txt", get(profiles() + u"\\RF-1\\profil.txt"));

    ProfileList l = readProfileList(data, u"");
    EXPECT_EQ(names(l), (std::vector<Text>{u"Amateure", u"Amateure 2", u"Bayern", u"Zebra", u"amateure"}));
    EXPECT_EQ(l.skipped, 3u);
    EXPECT_EQ(l.selected, 0u);
    EXPECT_EQ(skippedProfilesText(l.skipped),
              u"3 Profil(e) konnten nicht gelesen werden. Die Ordner bleiben unverändert.");
    EXPECT_EQ(get(profiles() + u"\\RF-kaputt\\profil.txt"), utf16(u"RF9\nx\n"));
    EXPECT_EQ(get(profiles() + u"\\RF-sperre\\Fixiert.txt"), utf16(u"8"));
    EXPECT_EQ(GetFileAttributesW(wide(profiles() + u"\\RF-leer").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(ProfileFolders, SelectionByFolderName) {
    mkdir(profiles());
    make(u"RF-a", u"Gleich");
    make(u"RF-b", u"Gleich");
    make(u"RF-c", u"Anders");
    const Text active = data + u"\\Aktiv.txt";

    // "Anders" sorts to index 0, so finding RF-b selected cannot be the fallback to the first
    // entry.
    ProfileList l = readProfileList(data, u"RF-b");
    ASSERT_EQ(l.profiles.size(), 3u);
    EXPECT_EQ(profileFolderName(l.profiles[l.selected]), u"RF-b");  // same names, folder decides
    writeActiveProfile(data, l);
    EXPECT_EQ(get(active), utf16(u"RF-b"));

    // With no wanted name the choice comes from "Aktiv.txt", written just above.
    EXPECT_EQ(profileFolderName(readProfileList(data, u"").profiles[readProfileList(data, u"").selected]), u"RF-b");
    EXPECT_EQ(readProfileList(data, u"RF-c").selected, 0u);  // wanted wins over Aktiv.txt; "Anders" sorts first

    // A stored name that matches no folder is no error; the first profile is selected.
    put(active, utf16(u"RF-gibt-es-nicht"));
    EXPECT_EQ(readProfileList(data, u"").selected, 0u);
    put(active, utf16(u"rf-b"));  // case-sensitive
    EXPECT_EQ(readProfileList(data, u"").selected, 0u);

    // Three bytes cannot be UTF-16, so this is damage and is reported, unlike a well-formed name
    // that is merely unknown.
    put(active, "odd");
    EXPECT_EQ(failureOf([&] { readProfileList(data, u""); }), u"Beschädigte Profildatei.");
    EXPECT_NO_THROW(readProfileList(data, u"RF-a"));  // a wanted name does not read Aktiv.txt

    // An empty list has no selected profile whose folder name could be written, so the call has to
    // fail.
    ProfileList empty;
    EXPECT_TRUE(failureOf([&] { writeActiveProfile(data, empty); }).has_value());
}
