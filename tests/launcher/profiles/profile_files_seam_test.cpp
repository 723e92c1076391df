// Loading profiles and the profile list through the file seam (host, under the
// sanitizers): a file whose presence cannot be told is an error, never "absent"; a
// listing that fails is an error, never a short list; folder names Win32 would change
// are counted as unreadable.
#include "launcher/base/sha256.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/profiles/profile_files.h"
#include "launcher/profiles/profile_list.h"
#include "launcher/profiles/transactions.h"
#include "tests/support/failure.h"
#include "tests/support/memory_seam.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace launcher;
using r3test::MemorySeam;

namespace {

// Attributes and listings of chosen paths fail with "access denied".
struct UnreadableSeam : MemorySeam {
    // Paths are matched as exact strings, so a test has to insert a path spelled the way the
    // loader builds it. Anything not in a set falls through to the plain in-memory behaviour.
    std::set<Text> noAttributes, noListing;
    FileAttributes attributes(TextView p) override {
        // The error code is what separates "cannot tell" from "not there": the entry may well
        // exist, so the caller must not treat this answer as absence.
        if (noAttributes.count(Text(p))) return {false, kErrAccessDenied, 0};
        return MemorySeam::attributes(p);
    }
    std::optional<std::vector<FolderEntry>> list(TextView p) override {
        // No value means the listing failed; a folder without entries would be an engaged but
        // empty vector.
        if (noListing.count(Text(p))) return std::nullopt;
        return MemorySeam::list(p);
    }
};

const Text kData = u"C:\\Daten";

// Writes the UTF-16 code units straight into the seam, two bytes each, without going through the
// saving code. A lock of 0 writes no "Fixiert.txt", because a missing lock file already stands for
// 0.
void putProfile(MemorySeam& mem, TextView folderName, TextView name, std::uint32_t lock) {
    Profile p;
    p.name = Text(name);
    p.source = u"C:\\Spiele\\RASENKO3";
    p.hdMode = false;
    p.balancingMask = 0;
    p.exeDigest = Text(64, u'a');
    p.folder = kData + u"\\Profile\\" + Text(folderName);
    const Text text = formatProfile(p);
    mem.put(p.folder + u"\\profil.txt", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
    if (lock != 0) {
        const Text l = lockFileText(lock);
        mem.put(p.folder + u"\\Fixiert.txt", std::string(reinterpret_cast<const char*>(l.data()), l.size() * 2));
    }
}

TEST(ProfileFilesSeam, AVersionLockThatCannotBeToldIsAnErrorNotLockZero) {
    UnreadableSeam mem;
    putProfile(mem, u"RF-1", u"Gesperrt", 5);
    const Text folder = kData + u"\\Profile\\RF-1";
    EXPECT_EQ(loadProfile(mem, folder).lock, 5u);
    // The file still holds 5 and only its attribute query fails, so answering 0 here would
    // silently drop the lock.
    mem.noAttributes.insert(folder + u"\\Fixiert.txt");
    EXPECT_EQ(r3test::failureUtf8Of([&] { loadProfile(mem, folder); }).value_or("(loaded)"), "Profildatei unlesbar.");
    // Truly absent is lock 0.
    mem.noAttributes.clear();
    mem.erase(folder + u"\\Fixiert.txt");
    EXPECT_EQ(loadProfile(mem, folder).lock, 0u);
}

TEST(ProfileFilesSeam, ProfileFilesAreNeverReadThroughALink) {
    MemorySeam mem;
    putProfile(mem, u"RF-1", u"Echt", 0);
    const Text folder = kData + u"\\Profile\\RF-1";
    // The link target gets the bytes of a valid profile, so only the link itself can be the reason
    // for the refusal.
    mem.put(u"C:\\draussen\\profil.txt", mem.find(folder + u"\\profil.txt")->bytes);
    mem.erase(folder + u"\\profil.txt");
    mem.link(folder + u"\\profil.txt", u"C:\\draussen\\profil.txt");
    EXPECT_EQ(r3test::failureUtf8Of([&] { loadProfile(mem, folder); }).value_or("(loaded)"),
              "Verknüpfungen und Junctions werden nicht verwendet: C:\\Daten\\Profile\\RF-1\\profil.txt");
}

TEST(ProfileListSeam, FailedListingsAndUnclearStatesAreErrorsNotShortLists) {
    UnreadableSeam mem;
    putProfile(mem, u"RF-1", u"Eins", 0);
    putProfile(mem, u"RF-2", u"Zwei", 0);
    EXPECT_EQ(readProfileList(mem, kData, u"").profiles.size(), 2u);
    const Text profiles = kData + u"\\Profile";
    // Both profiles still exist and only the listing of their parent fails; an empty list would
    // hide them.
    mem.noListing.insert(profiles);
    EXPECT_EQ(r3test::failureUtf8Of([&] { readProfileList(mem, kData, u""); }).value_or("(listed)"),
              "Pfad nicht zugänglich: C:\\Daten\\Profile");
    mem.noListing.clear();
    mem.noAttributes.insert(profiles);
    EXPECT_TRUE(r3test::failureUtf8Of([&] { readProfileList(mem, kData, u""); }).has_value());
    // No "Profile" folder at all is an empty list.
    MemorySeam empty;
    empty.folder(kData);
    EXPECT_TRUE(readProfileList(empty, kData, u"").profiles.empty());
}

// Attribute probes by path.
struct CountingSeam : MemorySeam {
    std::map<Text, int> probes;
    FileAttributes attributes(TextView p) override {
        ++probes[Text(p)];
        return MemorySeam::attributes(p);
    }
};

// The folders above the listing are probed once for the whole list, not once per profile
// (at start-up that was most of the cost of a long list); each profile's own folder once.
// A profile file that is a link is still never read: that profile is skipped.
TEST(ProfileListSeam, TheListingsFolderIsProbedOnceWhateverTheNumberOfProfiles) {
    for (const int count : {1, 5}) {
        SCOPED_TRACE(count);
        CountingSeam mem;
        for (int i = 0; i < count; ++i) putProfile(mem, u"RF-" + decimal(i), u"P" + decimal(i), i % 2 ? 3 : 0);
        const ProfileList list = readProfileList(mem, kData, u"");
        EXPECT_EQ(list.profiles.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(mem.probes[u"C:\\Daten"], 1);
        for (int i = 0; i < count; ++i) EXPECT_EQ(mem.probes[kData + u"\\Profile\\RF-" + decimal(i)], 1);
        EXPECT_EQ(list.profiles[1 % count].lock, count > 1 ? 3u : 0u);
    }
    MemorySeam mem;
    putProfile(mem, u"RF-1", u"Echt", 0);
    putProfile(mem, u"RF-2", u"Verlinkt", 0);
    const Text linked = kData + u"\\Profile\\RF-2\\profil.txt";
    mem.put(u"C:\\draussen\\profil.txt", mem.find(linked)->bytes);
    mem.erase(linked);
    mem.link(linked, u"C:\\draussen\\profil.txt");
    const ProfileList list = readProfileList(mem, kData, u"");
    ASSERT_EQ(list.profiles.size(), 1u);
    EXPECT_EQ(list.profiles[0].name, u"Echt");
    EXPECT_EQ(list.skipped, 1u);
}

// The start-up recovery walks "Profil-Sicherungen", where every profile changed once has
// its backup: the folders above that listing are probed once, not once per backup.
TEST(ProfileListSeam, RecoveryProbesTheBackupsFolderOnceWhateverTheNumberOfBackups) {
    for (const int count : {1, 5}) {
        SCOPED_TRACE(count);
        CountingSeam mem;
        for (int i = 0; i < count; ++i) {
            putProfile(mem, u"RF-" + decimal(i), u"P" + decimal(i), 0);
            mem.folder(kData + u"\\Profil-Sicherungen\\RF-" + decimal(i) + u"\\Vorher");
        }
        recoverInterruptedChanges(ProfileSpace{mem, kData, nullptr, [](FileSeam&, const Profile&) {}});
        EXPECT_EQ(mem.probes[u"C:\\Daten"], 1);
        EXPECT_EQ(mem.probes[kData + u"\\Profile"], 0) << "no profile has a swap to finish";
        EXPECT_NE(mem.find(kData + u"\\Profil-Sicherungen\\RF-0\\Vorher"), nullptr);
    }
}

TEST(ProfileListSeam, FolderNamesEndingInABlankOrADotCountAsUnreadable) {
    MemorySeam mem;
    putProfile(mem, u"RF-sp", u"Echt", 0);
    // The in-memory seam keeps these three names apart, while Win32 strips a trailing blank or dot
    // and would open "RF-sp" for each of them.
    putProfile(mem, u"RF-sp ", u"Leerzeichen", 0);
    putProfile(mem, u"RF-sp.", u"Punkt", 0);
    // The wanted folder is itself one of the skipped ones, and the list still loads.
    const ProfileList list = readProfileList(mem, kData, u"RF-sp ");
    ASSERT_EQ(list.profiles.size(), 1u);
    EXPECT_EQ(list.profiles[0].name, u"Echt");
    EXPECT_EQ(list.skipped, 2u);
    // A dot inside the name is fine; only the last character matters here.
    EXPECT_TRUE(isUsableProfileFolderName(u"RF-a.b"));
    EXPECT_FALSE(isUsableProfileFolderName(u"RF-"  u"x "));
}

}  // namespace

// The batch read's default goes through readFile one file after another: a seam that fails
// the n-th call hits the n-th file every time, and nothing after it is read.
TEST(FileSeamBatch, TheDefaultReadsInListOrderThroughReadFileAndStopsAtTheFirstFailure) {
    MemorySeam mem;
    std::vector<Text> paths;
    for (const char* name : {"a", "b", "c", "d"}) {
        paths.push_back(u"C:\\x\\" + fromUtf8(name));
        mem.put(paths.back(), std::string("bytes of ") + name);
    }
    FaultSeam counting(mem);
    const std::vector<FileDigest> all = counting.hashFiles(paths, 100);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(counting.calls(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].status, ReadStatus::ok);
        const std::string bytes = "bytes of " + std::string(1, static_cast<char>('a' + i));
        EXPECT_EQ(all[i].sha256, sha256Hex(bytes.data(), bytes.size())) << i;
    }
    for (std::uint64_t n = 1; n <= 4; ++n) {
        FaultSeam failing(mem);
        failing.failAt = n;
        const std::vector<FileDigest> got = failing.hashFiles(paths, 100);
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(failing.calls(), n) << "nothing is read after the failed file";
        for (std::size_t i = 0; i + 1 < n; ++i) EXPECT_EQ(got[i].sha256, all[i].sha256) << n;
        EXPECT_EQ(got[n - 1].status, ReadStatus::failed) << n;
        EXPECT_TRUE(got[n - 1].sha256.empty()) << n;
    }
    mem.erase(paths[2]);
    EXPECT_EQ(mem.hashFiles(paths, 100)[2].status, ReadStatus::missing);
}
