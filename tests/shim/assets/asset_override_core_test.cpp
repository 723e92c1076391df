// The background-override protocol over files in memory and a registry that records what
// it is asked to do.
#include "shim/assets/asset_override_core.h"

#include "testworld/gen/hd_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

using testworld::BmpLayout;
using testworld::ImageBytes;

namespace {

// init derives the asset folder from this path; no such file has to exist.
const std::string kExe = "C:\\Spiel\\rasenko3.exe";
// The folder of kExe plus "HDAssets\". Relative names are appended to it as they are, so the keys
// of MemoryFiles hold a "/" after this root when the manifest has one.
const std::string kRoot = "C:\\Spiel\\HDAssets\\";

struct MemoryFile {
    ImageBytes bytes;
    asset_file_identity identity;
};

// Files by full path. `change_on_open` makes the n-th open (counted from now) see the file
// replaced, as if the launcher wrote it while the shim read it.
class MemoryFiles : public asset_files {
public:
    std::map<std::string, MemoryFile> files;
    int opens = 0;
    std::size_t bytes_read = 0;
    int change_on_open = 0;

    // Stores or replaces a file. Each call hands out a new index, so a file put again counts as a
    // different one even with equal bytes. The size is taken after the move, from the bytes in
    // their new place.
    void put(const std::string& rel, ImageBytes bytes) {
        MemoryFile& f = files[kRoot + rel];
        f.bytes = std::move(bytes);
        f.identity = {7, ++next_index_, f.bytes.size(), 1000};
    }
    // Moves the write time and leaves the bytes alone, so a second decode can come from nothing
    // but the changed identity.
    void touch(const std::string& rel) { files[kRoot + rel].identity.write_time += 1; }

    std::unique_ptr<asset_file> open(const std::string& path) override {
        ++opens;
        // Counts down to the open that finds the file changed: with 2, the first open leaves 1,
        // and the second reaches 0 and moves the write time by 5. At 0 the mechanism is off again.
        if (change_on_open && --change_on_open == 0) files[path].identity.write_time += 5;
        auto it = files.find(path);
        // A null pointer is how an absent file is reported.
        if (it == files.end()) return nullptr;
        return std::make_unique<File>(it->second, bytes_read);
    }

private:
    // Position and bytes go through its own source, but the identity is read from the map entry at
    // the moment of asking, so a change made meanwhile is seen. Entries of a std::map stay in
    // place when others are added; an entry must not be erased while a File refers to it.
    struct File : asset_file {
        File(MemoryFile& f, std::size_t& counter) : file(f), source(f.bytes), read_counter(counter) {}
        bool size(std::uint64_t& out) override { return source.size(out); }
        bool seek(std::uint64_t p) override { return source.seek(p); }
        bool read(void* b, std::size_t n, std::size_t& got) override {
            bool ok = source.read(b, n, got);
            // Counts the bytes delivered, also by a read that fails. The sum over all files lets
            // the tests tell a decode from a cached image.
            read_counter += got;
            return ok;
        }
        bool identity(asset_file_identity& out) override {
            out = file.identity;
            return true;
        }
        MemoryFile& file;
        hd_memory_source source;
        std::size_t& read_counter;
    };
    // Raised before use, so the first file gets index 1.
    std::uint64_t next_index_ = 0;
};

// Stands in for the game's textures. Sizes are what a test sets, installed holds a copy of the
// last picture for each texture, and forgotten lists the calls in order, repeats included.
class RecordingRegistry : public asset_registry {
public:
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::map<std::uint32_t, std::vector<std::uint32_t>> installed;
    std::vector<std::uint32_t> forgotten;
    bool refuse = false;

    int texture_size(std::uint32_t t, std::uint32_t& w, std::uint32_t& h) override {
        auto it = sizes.find(t);
        // 0 for an unknown texture, with w and h left untouched.
        if (it == sizes.end()) return 0;
        w = it->second.first;
        h = it->second.second;
        return 1;
    }
    int replace_texture(std::uint32_t t, const std::uint32_t* px, std::uint32_t w, std::uint32_t h,
                        std::uint32_t pitch) override {
        EXPECT_EQ(w, 1024u);
        EXPECT_EQ(h, 768u);
        // 1024 pixels of 4 bytes make a row of 4096 bytes, with no padding between rows.
        EXPECT_EQ(pitch, 4096u);
        // Refuses after the checks above, so a refused picture must have the right form too.
        if (refuse) return 0;
        installed[t].assign(px, px + 1024 * 768);
        return 1;
    }
    void forget(std::uint32_t t) override { forgotten.push_back(t); }
};

// Joins the files, the registry and the overrides for one test. init has to come before load, and
// both write to the same log.
struct Scene {
    MemoryFiles files;
    RecordingRegistry registry;
    background_overrides overrides;
    std::string log;

    unsigned init(const std::string& manifest, const std::string& exe = kExe) {
        // An empty text puts no manifest at all, which is the case of a missing file, not of an
        // empty one.
        if (!manifest.empty()) files.put("manifest.tsv", ImageBytes(manifest.begin(), manifest.end()));
        // The callback holds `this` and is used again by later loads, so a Scene must stay where
        // it was created.
        return overrides.init(exe, files, [this](const std::string& line) { log += line; });
    }
    int load(const char* name, std::uint32_t texture) {
        // Gives the texture the 640x480 size that is looked up, unless the test has set another
        // one before.
        if (!registry.sizes.count(texture)) registry.sizes[texture] = {640, 480};
        return overrides.texture(name, texture, files, registry);
    }
    std::string take_log() {
        std::string out;
        // Empties the log as well, so each expectation sees just the lines written since the last
        // call.
        out.swap(log);
        return out;
    }
};

}  // namespace

TEST(AssetOverride, InitFindsTheRootBesideTheProgram) {
    Scene s;
    // Both lines name the same picture once case and slashes are evened out: one entry counts, the
    // other is logged as a duplicate.
    EXPECT_EQ(s.init("Bilder\\Hauptm.tga\tbackgrounds/a.bmp\nbilder/hauptm.tga\tbackgrounds/b.bmp\n"), 1u);
    EXPECT_EQ(s.overrides.root(), kRoot);
    EXPECT_EQ(s.take_log(),
              "asset-manifest-duplicate original=bilder/hauptm.tga replacement=backgrounds/b.bmp\n"
              "asset-manifest entries=1 root=" + kRoot + "\n");

    Scene missing;
    // The folder is taken over with its own slashes, and "HDAssets\" is added behind it, hence the
    // mixed path in the log.
    EXPECT_EQ(missing.init("", "Z:/a/b/rasenko3.exe"), 0u);
    EXPECT_EQ(missing.take_log(),
              "asset-manifest-missing original= replacement=Z:/a/b/HDAssets\\manifest.tsv\n");

    // No folder, or a root too long to join names to: off without a word.
    for (const std::string& exe : {std::string("rasenko3.exe"), "C:\\" + std::string(236, 'd') + "\\r.exe"}) {
        Scene off;
        EXPECT_EQ(off.init("", exe), 0u) << exe;
        EXPECT_EQ(off.take_log(), "") << exe;
        EXPECT_EQ(off.load("x", 1), 0);
    }
    Scene longest;  // 247 bytes of root are still accepted
    // 3 + 234 + 1 bytes of folder and 9 of "HDAssets\" make 247. The 236 letters above come to 249
    // and switch the overrides off.
    longest.init("", "C:\\" + std::string(234, 'd') + "\\r.exe");
    EXPECT_EQ(longest.overrides.root().size(), 247u);
}

// A manifest of a million refused lines: the file is read no further than the 64th of
// them, and the log holds those, one stop line and the summary.
TEST(AssetOverride, InitReadsAndLogsAHugeManifestOnlyWithinItsBounds) {
    Scene s;
    std::string manifest = "bilder/a.tga\tbackgrounds/a.bmp\n";
    for (int i = 0; i < 1000000; ++i) manifest += "bilder/x" + std::to_string(i) + ".tga\t..\\x.bmp\n";
    EXPECT_EQ(s.init(manifest), 1u);
    // 64 refused lines of about 24 bytes fit into the first 4096, while the whole manifest has
    // many megabytes.
    EXPECT_LE(s.files.bytes_read, 2 * 4096u);
    const std::string log = s.take_log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 64 + 2);
    EXPECT_NE(log.find("asset-manifest-rejected original=bilder/x63.tga replacement=..\\x.bmp\n"
                       "asset-manifest-stopped reason=too-many-refused-lines line=65 rejected=64\n"
                       "asset-manifest entries=1 root=" + kRoot + "\n"),
              std::string::npos)
        << log.substr(log.size() > 400 ? log.size() - 400 : 0);
    // The file itself does not exist, so the load fails; the point is the log line, which shows
    // the name was found in the manifest.
    EXPECT_EQ(s.load("Bilder/A.tga", 5), 0);  // looked up: the entry read before the stop is in force
    EXPECT_NE(s.take_log().find("original=bilder/a.tga replacement=backgrounds/a.bmp"), std::string::npos);
}

TEST(AssetOverride, HitIsCachedAndDecodedAgainOnlyWhenTheFileChanged) {
    Scene s;
    const std::vector<std::uint32_t> picture = testworld::backgroundPicture("hit");
    s.files.put("backgrounds/hauptm.bmp", testworld::bmpFile(picture, BmpLayout::Bottom24));
    s.init("./Bilder\\Hauptm.BMP\tbackgrounds/hauptm.bmp\n");
    s.take_log();
    // Bytes spent on the manifest, taken off below so that just the picture's own reads are
    // compared.
    const std::size_t manifest = s.files.bytes_read;

    EXPECT_EQ(s.load("bilder/hauptm.bmp", 0x1000), 1);
    EXPECT_EQ(s.take_log(),
              "asset-hit native=640x480 hd=1024x768 original=bilder/hauptm.bmp replacement=backgrounds/hauptm.bmp\n");
    EXPECT_EQ(s.registry.installed[0x1000], picture);
    const std::size_t once = s.files.bytes_read - manifest;
    // More than the pixel data of a 24-bit picture, 2,359,296 bytes, so the file was really read
    // in full.
    EXPECT_GT(once, 1024u * 768 * 3);

    // Another spelling and another texture lead to the same cached picture.
    EXPECT_EQ(s.load("BILDER/HAUPTM.BMP", 0x2000), 1);
    EXPECT_EQ(s.files.bytes_read, manifest + once);  // the cached image
    EXPECT_EQ(s.registry.installed[0x2000], picture);

    s.files.touch("backgrounds/hauptm.bmp");
    EXPECT_EQ(s.load("bilder/hauptm.bmp", 0x1000), 1);
    // Exactly one more full read after the touch. The new image takes the place of the old one, so
    // the cache still counts one.
    EXPECT_EQ(s.files.bytes_read, manifest + 2 * once);
    EXPECT_EQ(s.overrides.cached(), 1u);
}

TEST(AssetOverride, DeletedFileFailsAndLeavesNoCacheEntry) {
    Scene s;
    s.files.put("b/x.png", testworld::pngFile(testworld::backgroundPicture("del"), 1024, 768));
    s.init("X\tb/x.png\n");
    ASSERT_EQ(s.load("x", 0x10), 1);
    EXPECT_EQ(s.overrides.cached(), 1u);
    s.take_log();
    // The entry is erased between loads, when no open file refers to it.
    s.files.files.erase(kRoot + "b/x.png");
    EXPECT_EQ(s.load("x", 0x10), 0);
    EXPECT_EQ(s.take_log(), "asset-bmp-open-failed original= replacement=b/x.png\n"
                            "asset-invalid-or-missing original=x replacement=b/x.png\n");
    // The cached picture is not used as a substitute for a file that is gone.
    EXPECT_EQ(s.overrides.cached(), 0u);
    // The texture got its picture in the first load; forget is the call that tells the registry to
    // drop it.
    EXPECT_EQ(s.registry.forgotten, std::vector<std::uint32_t>{0x10});
}

TEST(AssetOverride, OnlyNamed640x480TexturesAreLookedUpAndCandidatesAreLoggedOnce) {
    Scene s;
    s.init("# nothing\n");
    s.take_log();
    // One row short of 480, so the size is compared exactly.
    s.registry.sizes[0x30] = {640, 479};
    s.registry.sizes[0x31] = {1024, 768};
    EXPECT_EQ(s.load("Bilder\\Fremd.tga", 0x30), 0);
    EXPECT_EQ(s.load("Bilder\\Fremd.tga", 0x31), 0);
    // Texture 0, a null name and a name of which nothing is left after "./" is taken off are all
    // turned away without a log line.
    EXPECT_EQ(s.load("Bilder\\Fremd.tga", 0), 0);
    EXPECT_EQ(s.load(nullptr, 0x32), 0);
    EXPECT_EQ(s.load("./", 0x33), 0);
    EXPECT_EQ(s.take_log(), "");
    EXPECT_EQ(s.load("Bilder\\Fremd.tga", 0x34), 0);
    // The same name after evening out, so it is not reported a second time although the texture is
    // new.
    EXPECT_EQ(s.load("./bilder/FREMD.tga", 0x35), 0);
    EXPECT_EQ(s.take_log(), "asset-candidate original=bilder/fremd.tga replacement=\n");
    for (int i = 0; i < 600; ++i) s.load(("n" + std::to_string(i)).c_str(), 0x40);
    // One of the 512 places is already taken by bilder/fremd.tga. That leaves n0 to n510, 511
    // lines; the names after them are not logged.
    EXPECT_EQ(std::count(s.log.begin(), s.log.end(), '\n'), 511);  // the list holds 512 names
    // A name without an entry never had a replacement, so nothing is dropped.
    EXPECT_TRUE(s.registry.forgotten.empty());
}

TEST(AssetOverride, BrokenFilesAreRefusedWithTheirReasonAndTheShadowDropped) {
    Scene s;
    std::string manifest;
    const auto broken = testworld::brokenBackgrounds();
    for (const auto& b : broken) {
        s.files.put("backgrounds/" + b.file, b.bytes);
        // The expected reason doubles as the original name, so one table gives the lookup, the
        // manifest line and the log text.
        manifest += b.reason + "\tbackgrounds/" + b.file + "\n";
    }
    s.init(manifest);
    s.take_log();
    std::uint32_t texture = 0x100;
    for (const auto& b : broken) {
        // A new texture number for each file, so the list of forgotten textures can be counted
        // against the number of files.
        EXPECT_EQ(s.load(b.reason.c_str(), ++texture), 0) << b.file;
        EXPECT_EQ(s.take_log(), "asset-" + b.reason + " original= replacement=backgrounds/" + b.file +
                                    "\nasset-invalid-or-missing original=" + b.reason +
                                    " replacement=backgrounds/" + b.file + "\n");
    }
    EXPECT_EQ(s.registry.forgotten.size(), broken.size());
    EXPECT_EQ(s.overrides.cached(), 0u);
}

TEST(AssetOverride, FileReplacedWhileReadIsNotUsed) {
    const ImageBytes bmp = testworld::bmpFile(testworld::backgroundPicture("race"), BmpLayout::TopDown32);
    // The second open is the fresh one after the read.
    Scene s;
    s.files.put("r.bmp", bmp);
    s.init("r\tr.bmp\n");
    s.take_log();
    // Set after init, or the opening of the manifest would use up one of the two counts.
    s.files.change_on_open = 2;
    EXPECT_EQ(s.load("r", 0x50), 0);
    EXPECT_EQ(s.take_log(), "asset-bmp-changed-during-read original= replacement=r.bmp\n"
                            "asset-invalid-or-missing original=r replacement=r.bmp\n");
    EXPECT_EQ(s.overrides.cached(), 0u);
    // The counter is back at 0, so both opens now see the same identity and the picture is
    // accepted.
    EXPECT_EQ(s.load("r", 0x50), 1);  // read again, whole this time
}

TEST(AssetOverride, RefusedInstallAndTheCacheLimit) {
    Scene s;
    std::string manifest;
    // One more than the 16 pictures the cache holds.
    for (int i = 0; i < 17; ++i) {
        s.files.put("b" + std::to_string(i) + ".png",
                    testworld::pngFile(testworld::backgroundPicture(std::to_string(i)), 1024, 768));
        manifest += "t" + std::to_string(i) + "\tb" + std::to_string(i) + ".png\n";
    }
    s.init(manifest);
    s.take_log();
    s.registry.refuse = true;
    EXPECT_EQ(s.load("t0", 0x60), 0);
    EXPECT_EQ(s.take_log(), "asset-apply-failed original=t0 replacement=b0.png\n");
    // The picture was read and decoded correctly; a refused install is logged but does not lead to
    // forget.
    EXPECT_TRUE(s.registry.forgotten.empty());
    s.registry.refuse = false;
    // Loaded in the order t0 to t16, which makes t0 the oldest when the seventeenth arrives.
    for (int i = 0; i < 17; ++i) EXPECT_EQ(s.load(("t" + std::to_string(i)).c_str(), 0x60), 1);
    EXPECT_EQ(s.overrides.cached(), 16u);
    // t0 was the least recently used and went; t16 is still there.
    const std::size_t before = s.files.bytes_read;
    s.load("t16", 0x61);
    // No byte read: t16 came from the cache.
    EXPECT_EQ(s.files.bytes_read, before);
    s.load("t0", 0x61);
    // t0 has to be read from its file again.
    EXPECT_GT(s.files.bytes_read, before);
}
