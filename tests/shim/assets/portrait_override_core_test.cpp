// The HD portraits: the rules of portraits.tsv, the faces loaded once into the sprite table
// (opaque only, ".png" before ".tga"), and the face fix over game memory laid out in a fake:
// armed only on the supported build, applied once, nothing written unless every check held.
#include "shim/assets/portrait_fix_core.h"
#include "shim/assets/portrait_manifest.h"
#include "shim/assets/sprite_override_core.h"

#include "asset_test_files.h"
#include "shim/diag/crc32.h"
#include "testworld/gen/hd_images.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace asset_test;

namespace {

// The sprite table is given only this program path, yet the tests put its files under kRoot, so
// the HDAssets folder beside the program is where it looks.
const std::string kExe = "C:\\Spiel\\rasenko3.exe";
const std::string kRoot = "C:\\Spiel\\HDAssets\\";

// One hash per slot, all different, so a line carrying another slot's hash can be told apart. Slot
// 26 (0x1A) gets 0x50000000001A001A.
portrait_hashes test_hashes() {
    portrait_hashes h{};
    for (unsigned s = 0; s < portrait_slots; ++s) h[s] = 0x5000000000000000ull + s * 0x10001ull;
    return h;
}

// Sixteen lower-case digits with leading zeros, as the manifest's hash field is written; the
// seventeenth char holds the terminating NUL.
std::string hex(std::uint64_t v) {
    char t[17];
    std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(v));
    return t;
}

// Slots count from 0 and resource ids from 4000, so slot 26 is asked for as id 4026 and gives
// "portraits/0202a.jpg".
std::string name_of(unsigned slot) {
    std::string n;
    portrait_resource_name(portrait_resource_first + slot, n);
    return n;
}

// The manifest names the ".tga" only. The loader derives the ".png" twin from the same path and
// tries it first.
std::string image_of(unsigned slot) { return "sprites/r3portrait-" + std::to_string(slot) + "-v1.tga"; }

// Five fields separated by tabs: name, image, native width, native height and the hash of the
// native face. 42 x 58 is the size in the game; the HD images themselves are 67 x 93.
std::string portrait_line_text(unsigned slot) {
    return name_of(slot) + "\t" + image_of(slot) + "\t42\t58\t" + hex(test_hashes()[slot]);
}

// The header and the 100 lines, the slots in a shuffled order.
std::string manifest(std::function<std::string(unsigned slot, std::string line)> edit = nullptr) {
    // The header ends in CR LF and the other lines in LF alone, so an unedited manifest already
    // exercises both line ends.
    std::string out = std::string(portrait_header) + "\r\n";
    for (unsigned i = 0; i < portrait_slots; ++i) {
        // 37 has no common factor with 100, so the steps 0, 37, 74, 11 and so on reach each slot
        // exactly once, ending with slot 63.
        const unsigned slot = (i * 37) % portrait_slots;
        std::string l = portrait_line_text(slot);
        // The edit sees the line before its LF is added, so a "\r" it appends ends up directly in
        // front of the line end.
        out += (edit ? edit(slot, l) : l) + "\n";
    }
    return out;
}

// Gives only the verdict and drops the parsed lines. The hashes come from test_hashes(), so they
// match what portrait_line_text() wrote unless an edit changed them.
bool parses(const std::string& text, const std::vector<sprite_entry>& sprites = {}) {
    std::array<portrait_line, portrait_slots> out;
    return parse_portrait_manifest(text, sprites, test_hashes(), kRoot.size(), out);
}

}  // namespace

TEST(Portraits, NamesSlotsAndResourceNames) {
    // A group of 25 slots shares the first two digits. Its row 01 has the letter a alone; rows 02
    // to 05 have a to f, giving 1 + 4 * 6 = 25. So 0102f is 1 + 5 = 6, 0201a is 25, and 0405f is
    // 75 + 1 + 18 + 5 = 99. The match is exact: capitals, backslashes and longer endings give -1.
    struct Case {
        const char* name;
        int slot;
    } cases[] = {{"portraits/0101a.jpg", 0},  {"portraits/0102a.jpg", 1},  {"portraits/0102f.jpg", 6},
                 {"portraits/0103a.jpg", 7},  {"portraits/0105f.jpg", 24}, {"portraits/0201a.jpg", 25},
                 {"portraits/0405f.jpg", 99}, {"portraits/0101b.jpg", -1}, {"portraits/0106a.jpg", -1},
                 {"portraits/0501a.jpg", -1}, {"portraits/0102g.jpg", -1}, {"portraits/0102A.jpg", -1},
                 {"portraits/1101a.jpg", -1}, {"portraits/0100a.jpg", -1}, {"portraits/0101a.png", -1},
                 {"portraits\\0101a.jpg", -1}, {"portraits/0101a.jpgx", -1}};
    for (const Case& c : cases) EXPECT_EQ(portrait_slot(c.name), c.slot) << c.name;
    // Resource ids and slots are one numbering: every id's name leads back to its slot.
    for (unsigned s = 0; s < portrait_slots; ++s) EXPECT_EQ(portrait_slot(name_of(s)), int(s)) << s;
    std::string n;
    // The ids just outside 4000 to 4099 on either side must be refused.
    EXPECT_FALSE(portrait_resource_name(3999, n));
    EXPECT_FALSE(portrait_resource_name(4100, n));
    EXPECT_EQ(name_of(26), "portraits/0202a.jpg");
}

TEST(Portraits, ManifestAcceptedOnlyWhole) {
    EXPECT_TRUE(parses(manifest()));
    const std::string good = manifest();
    EXPECT_FALSE(parses(good + "\n")) << "an empty line at the end";
    // The search starts before the final LF, so it finds the end of the last line but one; the + 1
    // keeps that LF and leaves a well-formed text that is merely one line short.
    EXPECT_FALSE(parses(good.substr(0, good.rfind('\n', good.size() - 2) + 1))) << "99 lines";
    EXPECT_TRUE(parses(good.substr(0, good.size() - 1))) << "the last line without its line end";
    EXPECT_FALSE(parses(good.substr(good.find('\n') + 1))) << "no header";
    // Only the text before the first carriage return is exchanged, so the line end and all 100
    // lines stay valid and the header alone can cause the refusal.
    EXPECT_FALSE(parses("# R3HD comic-watercolor portraits v2" + good.substr(good.find('\r')))) << "other header";
    EXPECT_FALSE(parses(""));

    // Each edit changes slot 5's line and passes the others through. The replacement lengths match
    // the text searched for: 4 for "\t42\t", 8 for "sprites/" and 9 for "portraits". Doubling slot
    // 6 keeps the count at 100 but leaves slot 5 without a line, and a trailing tab makes an empty
    // sixth field. "042" fails although it has the value 42.
    struct Case {
        const char* what;
        std::function<std::string(unsigned, std::string)> edit;
    } cases[] = {
        {"a NUL byte", [](unsigned s, std::string l) { return s == 5 ? l + std::string(1, '\0') : l; }},
        {"a line of 1024 bytes", [](unsigned s, std::string l) { return s == 5 ? l + std::string(1024 - l.size(), ' ') : l; }},
        {"a slot twice", [](unsigned s, std::string l) { return s == 5 ? portrait_line_text(6) : l; }},
        {"six fields", [](unsigned s, std::string l) { return s == 5 ? l + "\t" : l; }},
        {"four fields", [](unsigned s, std::string l) { return s == 5 ? l.substr(0, l.rfind('\t')) : l; }},
        {"width 43", [](unsigned s, std::string l) { return s == 5 ? l.replace(l.find("\t42\t"), 4, "\t43\t") : l; }},
        {"width 042", [](unsigned s, std::string l) { return s == 5 ? l.replace(l.find("\t42\t"), 4, "\t042\t") : l; }},
        {"height 57", [](unsigned s, std::string l) { return s == 5 ? l.replace(l.find("\t58\t"), 4, "\t57\t") : l; }},
        {"another slot's hash",
         [](unsigned s, std::string l) { return s == 5 ? l.substr(0, l.rfind('\t') + 1) + hex(test_hashes()[6]) : l; }},
        {"an unsafe path",
         [](unsigned s, std::string l) { return s == 5 ? l.replace(l.find("sprites/"), 8, "sprites/../") : l; }},
        {"a name in upper case", [](unsigned s, std::string l) { return s == 5 ? l.replace(0, 9, "PORTRAITS") : l; }},
    };
    for (const Case& c : cases) EXPECT_FALSE(parses(manifest(c.edit))) << c.what;
    // A carriage return before the line end is stripped; a second one stays and breaks the hash.
    EXPECT_TRUE(parses(manifest([](unsigned, std::string l) { return l + "\r"; })));
    EXPECT_FALSE(parses(manifest([](unsigned s, std::string l) { return s == 3 ? l + "\r\r" : l; })));

    // The faces join the same table as the sprites, so a name may occur in only one of the two
    // manifests. The entry needs nothing but its name for this check.
    std::vector<sprite_entry> sprites(1);
    sprites[0].name = name_of(40);
    EXPECT_FALSE(parses(manifest(), sprites)) << "a name the sprite manifest already has";
}

namespace {

// Holds what one load_portraits() call works on. The sprites vector is input and output: entries
// already there count against the limit, and loaded faces are added to it. Files and sprites must
// be set up before load(), which returns the number of faces loaded and collects the messages in
// log, each with its own line end.
struct Loader {
    MemoryFiles files{kRoot};
    std::vector<sprite_entry> sprites;
    std::string log;
    unsigned load() {
        return load_portraits(kRoot, files, test_hashes(), sprites, [this](const std::string& l) { log += l; });
    }
};

}  // namespace

TEST(Portraits, LoadedOpaqueIntoTheSpriteTable) {
    Loader l;
    l.files.put("portraits.tsv", manifest());
    // Leaves out slots 3, 23, 43, 63, 83 and 99. Slots 23, 43 and 63 get special files below,
    // while 3, 83 and 99 stay without an image.
    for (unsigned s = 0; s < portrait_slots; ++s)
        if (s % 20 != 3 && s != 99) l.files.put(image_of(s), tga(67, 93, pattern(67, 93, s)));
    // Slot 3 has no image at all; slot 23 a ".png" beside its ".tga" with one pixel of alpha
    // 254, so its ".tga" is taken; slot 43 only a ".tga" of the wrong size.
    Pixels almost = pattern(67, 93, 1);
    // The flawed pixel is the very last one, number 6230, so an opacity check that stops early
    // would let this image through.
    almost[67 * 93 - 1] = 0xFE000000u | 0x123456;
    l.files.put("sprites/r3portrait-23-v1.png", testworld::pngFile(almost, 67, 93));
    l.files.put(image_of(23), tga(67, 93, pattern(67, 93, 23)));
    l.files.put(image_of(63), tga(67, 93, almost));  // only twin not opaque: native face
    // One row short of the 93 that a 58-row face needs, so the size check must turn it down.
    l.files.put(image_of(43), tga(67, 92, pattern(67, 92, 43)));
    // Five of the 100 slots yield nothing: 3, 83 and 99 have no image, 43 has the wrong size and
    // 63 is not opaque. Slot 23 still counts, through its ".tga".
    EXPECT_EQ(l.load(), 95u);
    ASSERT_EQ(l.sprites.size(), 95u);
    EXPECT_EQ(l.sprites[0].name, "portraits/0101a.jpg");
    EXPECT_TRUE(l.sprites[0].valid);
    // The entry keeps the native width from the manifest, although its pixels are 67 wide.
    EXPECT_EQ(l.sprites[0].width, 42u);
    EXPECT_EQ(l.sprites[0].hash, test_hashes()[0]);
    ASSERT_TRUE(l.sprites[0].pixels);
    EXPECT_EQ(*l.sprites[0].pixels, pattern(67, 93, 0));
    // Faces are stored in slot order, not in the manifest's shuffled order, and without gaps. Slot
    // 3 is missing before it, so slot 23 sits at index 22.
    EXPECT_EQ(*l.sprites[23 - 1].pixels, pattern(67, 93, 23)) << "slot 23 from its .tga";
    EXPECT_NE(l.log.find("sprite-portrait-not-opaque original=" + name_of(23) + " replacement=sprites/r3portrait-23-v1.png\n"),
              std::string::npos)
        << l.log;
    EXPECT_NE(l.log.find("sprite-portrait-not-opaque original=" + name_of(63) + " replacement=" + image_of(63) + "\n"),
              std::string::npos)
        << l.log;
    // Whatever the cause, a slot that ends without a face gets this line, naming the ".tga" from
    // the manifest. Slot 63 therefore logs twice: first that its image is not opaque, then the
    // fallback.
    for (unsigned s : {3u, 43u, 63u, 83u, 99u})
        EXPECT_NE(l.log.find("sprite-portrait-native-fallback original=" + name_of(s) + " replacement=" + image_of(s)),
                  std::string::npos)
            << s;
    // The closing line tells the outcome of the whole load: partial here, enabled when all 100
    // faces came in and empty when none did.
    EXPECT_NE(l.log.find("sprite-portraits-partial original= replacement=" + kRoot + "portraits.tsv\n"),
              std::string::npos);
}

TEST(Portraits, PngTriedBeforeTga) {
    Loader l;
    l.files.put("portraits.tsv", manifest());
    for (unsigned s = 0; s < portrait_slots; ++s) l.files.put(image_of(s), tga(67, 93, pattern(67, 93, s)));
    // Slot 7's ".png" twin is read first; it is no PNG (a TGA's bytes), so the reader's
    // reason is logged and the ".tga" is taken.
    l.files.put("sprites/r3portrait-7-v1.png", tga(67, 93, pattern(67, 93, 99)));
    EXPECT_EQ(l.load(), 100u);
    // Only the start of the message is compared, which leaves the reader's exact reason open.
    EXPECT_NE(l.log.find("sprite-png-"), std::string::npos) << l.log;
    // With no slot missing, index and slot are the same number.
    EXPECT_EQ(*l.sprites[7].pixels, pattern(67, 93, 7));
    EXPECT_NE(l.log.find("sprite-portraits-enabled"), std::string::npos);

    // A valid manifest without a single image is not a rejection: nothing is loaded and the log
    // says empty.
    Loader none;
    none.files.put("portraits.tsv", manifest());
    EXPECT_EQ(none.load(), 0u);
    EXPECT_NE(none.log.find("sprite-portraits-empty"), std::string::npos);

    // Without portraits.tsv there is nothing to report, so the log must stay silent.
    Loader missing;
    EXPECT_EQ(missing.load(), 0u);
    EXPECT_EQ(missing.log, "");

    Loader broken;
    broken.files.put("portraits.tsv", manifest() + "\n");
    EXPECT_EQ(broken.load(), 0u);
    // The whole log is compared, so a rejected manifest must produce this one line and no messages
    // about single faces.
    EXPECT_EQ(broken.log, "sprite-portraits-rejected original= replacement=" + kRoot + "portraits.tsv\n");

    // 925 sprites leave no room for 100 faces.
    Loader full;
    full.files.put("portraits.tsv", manifest());
    // 925 + 100 = 1025 entries, the same number that voids the sprite manifest in
    // SpriteTableServesTheFaces. The faces are refused as a whole; the table is not filled up with
    // some of them.
    full.sprites.resize(925);
    EXPECT_EQ(full.load(), 0u);
    EXPECT_NE(full.log.find("sprite-portraits-rejected"), std::string::npos);
}

namespace {

// Stands in for the game's textures. Each texture reports 42 x 58 and the hash set by the test, so
// the hash decides whether a face is replaced. Replacements are kept by texture id.
class Registry : public sprite_registry {
public:
    std::map<std::uint32_t, std::pair<std::uint64_t, Pixels>> installed;
    std::uint64_t hash = 0;
    int texture_size(std::uint32_t, std::uint32_t& w, std::uint32_t& h) override {
        w = 42, h = 58;
        return 1;
    }
    int native_rgba_hash(std::uint32_t, std::uint64_t& out) override {
        out = hash;
        return 1;
    }
    int camp_marker_hash(std::uint32_t, std::uint64_t&) override { return 0; }
    int read_icon(std::uint32_t, std::uint32_t*, std::uint32_t, std::uint32_t) override { return 0; }
    int replace_sprite_texture(std::uint32_t t, const std::uint32_t* px, std::uint32_t w, std::uint32_t h,
                               std::uint32_t) override {
        // The size is packed into one number, width in the upper 32 bits and height in the lower.
        // The pixels are copied, so they can be compared after the caller's buffer is gone.
        installed[t] = {std::uint64_t(w) << 32 | h, Pixels(px, px + std::size_t(w) * h)};
        return 1;
    }
};

}  // namespace

TEST(Portraits, SpriteTableServesTheFaces) {
    MemoryFiles files(kRoot);
    // This entry counts towards the 101 although its image is not among the files.
    files.put("sprites.tsv", "buero/x.bmp\tsprites/x.tga\t10\t10\t0000000000000001\n");
    files.put("portraits.tsv", manifest());
    for (unsigned s = 0; s < portrait_slots; ++s) files.put(image_of(s), tga(67, 93, pattern(67, 93, s)));
    sprite_overrides sprites;
    // Must come before init(), which reads portraits.tsv and compares the hash on each line with
    // these.
    sprites.set_portrait_hashes(test_hashes());
    std::string log;
    EXPECT_EQ(sprites.init(kExe, false, files, [&](const std::string& l) { log += l; }), 101u);
    EXPECT_NE(log.find("sprite-manifest entries=101 root="), std::string::npos);
    EXPECT_TRUE(sprites.portraits_enabled());
    // Asked by resource id, not by slot: 4026 is slot 26. The result points to the HD pixels, or
    // is null when there is no face.
    ASSERT_NE(sprites.lineup_portrait(4026), nullptr);
    EXPECT_EQ(sprites.lineup_portrait(4026)[5], pattern(67, 93, 26)[5]);
    EXPECT_EQ(sprites.lineup_portrait(4100), nullptr);

    // At the texture load the face comes from memory; the image is not read again.
    files.files.clear();
    Registry registry;
    registry.hash = test_hashes()[26];
    // The game's spelling differs from the manifest's in slash and case; the lookup has to treat
    // both as the same name.
    EXPECT_EQ(sprites.texture("Portraits\\0202A.JPG", 9, files, registry), 1);
    EXPECT_EQ(registry.installed.at(9).first, std::uint64_t(67) << 32 | 93);
    EXPECT_EQ(registry.installed.at(9).second, pattern(67, 93, 26));
    registry.hash ^= 1;  // another game's face keeps its look
    EXPECT_EQ(sprites.texture("portraits/0202a.jpg", 10, files, registry), 0);

    // A void sprite manifest loads no portraits.
    std::string full;
    // Counting from 0 through 1024 gives 1025 lines, one too many for the sprite manifest.
    for (int i = 0; i <= 1024; ++i) full += "a/" + std::to_string(i) + ".bmp\tsprites/a.tga\t1\t1\t0000000000000000\n";
    files.put("sprites.tsv", full);
    files.put("portraits.tsv", manifest());
    // A second init() on the same table must also drop the faces held since the first one. The
    // null log callback is accepted.
    EXPECT_EQ(sprites.init(kExe, false, files, nullptr), 0u);
    EXPECT_FALSE(sprites.portraits_enabled());
    EXPECT_EQ(sprites.lineup_portrait(4026), nullptr);
}

namespace {

// kCount and kTablePtr are the addresses of two fields that hold the number of resources and the
// address of their table. They are zero until load_resources() fills them.
constexpr std::uint32_t kAssign = 0x7E0A8E, kFaceMap = 0x888870, kCount = 0x8EAA7C, kTablePtr = 0x8EAA80;
// The bases lie far enough apart for 2522 entries at 12, 16 or 32 bytes each, so the blocks never
// run into one another.
constexpr std::uint32_t kTable = 0x10000000, kObjects = 0x20000000, kNames = 0x30000000, kHeap = 0x40000000;

// Game memory in blocks; the string objects' first field points to their text.
class FakeGame : public portrait_fix_memory {
public:
    struct Block {
        std::uint32_t at;
        Bytes bytes;
        bool writable = true;
    };
    std::vector<Block> blocks;
    bool base = true, assign_works = true;
    int writes = 0, assigns = 0, resident_reads = 0;
    // Runs inside assign_string(), before the string changes, so a test can call back into the fix
    // at that moment.
    std::function<void()> during_assign;

    // The whole range must lie inside one block; a range that starts in a block and runs past its
    // end is not found. The pointer is good only until the next put(), which may move the blocks.
    Block* find(std::uint32_t a, std::size_t n) {
        for (Block& b : blocks)
            if (a >= b.at && a - b.at + n <= b.bytes.size()) return &b;
        return nullptr;
    }
    void put(std::uint32_t a, const void* p, std::size_t n, bool writable = true) {
        blocks.push_back({a, Bytes(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n), writable});
    }
    // For test setup and for the fake's own assignment: it ignores the writable flag and does not
    // raise the writes counter. An address not yet covered gets a new block.
    void put32(std::uint32_t a, std::uint32_t v) {
        if (!find(a, 4)) return put(a, &v, 4);
        std::memcpy(&find(a, 4)->bytes[a - find(a, 4)->at], &v, 4);
    }
    // Follows the object's first field to its text and reads up to the NUL. Both blocks must
    // exist, since the second lookup is not checked.
    std::string text(std::uint32_t object) {
        std::uint32_t p = 0;
        read(object, &p, 4);
        const Block* b = find(p, 1);
        return std::string(reinterpret_cast<const char*>(&b->bytes[p - b->at]));
    }
    bool at_image_base() override { return base; }
    bool read(std::uint32_t a, void* out, std::size_t n) override {
        Block* b = find(a, n);
        if (!b) return false;
        std::memcpy(out, &b->bytes[a - b->at], n);
        return true;
    }
    // Counted apart from read(), so a test can see how often the fix polls the two resource fields
    // while it waits.
    bool read_resident(std::uint32_t a, void* out, std::size_t n) override {
        ++resident_reads;
        return read(a, out, n);
    }
    bool region_crc(std::uint32_t a, std::size_t n, std::uint32_t& crc) override {
        Block* b = find(a, n);
        if (!b) return false;
        crc = crc32_zip(&b->bytes[a - b->at], n);
        return true;
    }
    bool writable(std::uint32_t a, std::size_t n) override { return find(a, n) && find(a, n)->writable; }
    bool write(std::uint32_t a, const void* p, std::size_t n) override {
        // Counted before the permission check, so a count of 0 proves that no write was even
        // tried.
        ++writes;
        if (!writable(a, n)) return false;
        std::memcpy(&find(a, n)->bytes[a - find(a, n)->at], p, n);
        return true;
    }
    bool assign_string(std::uint32_t function, std::uint32_t object, const char* s) override {
        // Also counted before any refusal: a failed assignment still shows up as one call.
        ++assigns;
        if (during_assign) during_assign();
        if (function != kAssign || !assign_works) return false;
        // Each call adds a block, so the next text gets a new address. The spacing of 64 bytes is
        // ample for the 20 bytes of a portrait name with its NUL.
        const std::uint32_t at = kHeap + std::uint32_t(blocks.size()) * 64;
        put(at, s, std::strlen(s) + 1);
        put32(object, at);
        return true;
    }
};

// One game with its fix. The constructor lays out code and face map that match build, init() arms
// the fix, load_resources() makes the table appear and refresh() applies the change. A test that
// wants a mismatch alters memory or build between these steps.
struct Game {
    FakeGame memory;
    portrait_fix_build build;
    portrait_fix fix;
    std::string log;
    std::uint32_t moved_object = 0;

    Game() {
        Bytes code(64);
        for (std::size_t i = 0; i < code.size(); ++i) code[i] = std::uint8_t(i * 7 + 1);
        memory.put(0x707613, code.data(), 36);
        memory.put(kAssign, code.data() + 8, 6);
        // The checksums are taken from the same bytes that were put into memory, so both regions
        // match until a test changes one.
        build.regions = {{0x707613, 36, crc32_zip(code.data(), 36)}, {kAssign, 6, crc32_zip(code.data() + 8, 6)}};
        // Made-up faces, all within 4000 to 4099: entry 48 gets 4000 + 624 % 100 = 4024. Entries
        // 47 and 54 are then set to 4068, and the fix turns both into 4050.
        for (std::size_t i = 0; i < face_map_entries; ++i) build.face_map[i] = std::uint16_t(4000 + (i * 13) % 100);
        build.face_map[47] = 4068, build.face_map[54] = 4068;
        memory.put(kFaceMap, build.face_map.data(), 224);
        build.face_map_address = kFaceMap;
        build.resource_count_address = kCount;
        build.resource_table_address = kTablePtr;
        build.resource_count = 2522;
        build.string_assign_address = kAssign;
        const std::uint32_t zero = 0;
        memory.put(kCount, &zero, 4);
        memory.put(kTablePtr, &zero, 4);
    }
    // The game's resource table as the supported build loads it (portraits among the others).
    void load_resources(std::function<void(unsigned id, std::string& name)> edit = nullptr) {
        Bytes table(2522 * 12, 0);
        for (unsigned i = 0; i < 2522; ++i) {
            // Every 25th entry from index 3 on is a portrait: index 3 is 4000, 28 is 4001, 628 is
            // 4025 and 2478 is 4099. The other ids end at 2621, so they cannot collide with a
            // portrait's.
            const unsigned id = i % 25 == 3 && i / 25 < 100 ? 4000 + i / 25 : 100 + i;
            std::string name = "bild/" + std::to_string(id) + ".bmp";
            // Id 4025 starts out with the path of 4000, "portraits/0101a.jpg". This is the state
            // the fix expects and changes to "portraits/0201a.jpg".
            if (id >= 4000) portrait_resource_name(id == 4025 ? 4000 : id, name);
            if (edit) edit(id, name);
            // In each 12-byte entry the id lies at offset 4, low byte first, and the address of
            // the string object at offset 8.
            table[i * 12 + 4] = std::uint8_t(id), table[i * 12 + 5] = std::uint8_t(id >> 8);
            const std::uint32_t object = kObjects + i * 16, text = kNames + i * 32;
            std::memcpy(&table[i * 12 + 8], &object, 4);
            // The length has to be taken before the name is padded to 32 bytes below, or each name
            // would claim to be 32 long.
            const std::uint32_t fields[4] = {text, std::uint32_t(name.size()), 31, 0};
            memory.put(object, fields, sizeof fields);
            name.resize(32, '\0');
            memory.put(text, name.data(), 32);
            if (id == 4025) moved_object = object;
        }
        memory.put(kTable, table.data(), table.size());
        // Replaces the zero from the constructor. Once this and the count are set, the next
        // refresh() has a table to check.
        memory.put32(kTablePtr, kTable);
        const std::uint32_t count = 2522;
        memory.put32(kCount, count);
    }
    int init(bool enabled = true) {
        return fix.init(enabled, build, memory, [this](const std::string& l) { log += l; });
    }
    std::array<std::uint16_t, face_map_entries> face_map() {
        std::array<std::uint16_t, face_map_entries> m{};
        memory.read(kFaceMap, m.data(), 224);
        return m;
    }
};

}  // namespace

TEST(FaceFix, ArmedOnlyOnTheSupportedBuild) {
    // The change is made before init(), and init() alone must find it. Shortening a block makes
    // its bytes unreadable, and an empty list of regions must count as a failed proof rather than
    // as nothing to check.
    struct Case {
        const char* what;
        std::function<void(Game&)> change;
        bool enabled;
        const char* line;
    } cases[] = {
        {"supported", [](Game&) {}, true, "armed (waiting for original resource map)"},
        {"no HD portraits", [](Game&) {}, false, "disabled (optional pack unavailable)"},
        {"moved image", [](Game& g) { g.memory.base = false; }, true, "unsupported image base"},
        {"other code", [](Game& g) { g.memory.find(kAssign, 6)->bytes[5] ^= 1; }, true, "code signature rejected"},
        {"code unreadable", [](Game& g) { g.memory.find(kAssign, 6)->bytes.resize(5); }, true, "code signature rejected"},
        {"no build data", [](Game& g) { g.build.regions.clear(); }, true, "code signature rejected"},
        {"other table", [](Game& g) { g.memory.find(kFaceMap, 224)->bytes[100] ^= 1; }, true, "table signature rejected"},
        {"resource fields unreadable", [](Game& g) { g.memory.find(kCount, 4)->bytes.resize(1); }, true,
         "table signature rejected"},
    };
    for (const Case& c : cases) {
        Game g;
        c.change(g);
        const bool armed = std::string(c.line).rfind("armed", 0) == 0;
        EXPECT_EQ(g.init(c.enabled), armed ? 1 : 0) << c.what;
        EXPECT_EQ(g.log, std::string("portraits-selection ") + c.line + "\n") << c.what;
        // The resources appear for the rejected cases too, so a fix that was not armed has
        // everything it would need and must still leave memory alone.
        g.load_resources();
        EXPECT_EQ(g.fix.refresh(g.memory), armed ? 1 : 0) << c.what;
        if (!armed) {
            EXPECT_EQ(g.memory.writes + g.memory.assigns, 0) << c.what;
        }
    }
}

TEST(FaceFix, AppliedOnceTheResourceTableIsThere) {
    Game g;
    ASSERT_EQ(g.init(), 1);
    const auto before = g.face_map();
    // Resources not loaded yet: each refresh reads the two fields without a proof.
    EXPECT_EQ(g.fix.refresh(g.memory), 0);
    EXPECT_EQ(g.fix.refresh(g.memory), 0);
    EXPECT_EQ(g.fix.state(), portrait_fix_state::armed);
    // Two refreshes with two fields each.
    EXPECT_EQ(g.memory.resident_reads, 4);
    g.load_resources();
    g.log.clear();
    EXPECT_EQ(g.fix.refresh(g.memory), 1);
    EXPECT_EQ(g.log, "portraits-selection applied: 9 selection WORDs and resource4025 path; player data untouched\n");
    EXPECT_EQ(g.memory.text(g.moved_object), "portraits/0201a.jpg");
    const auto after = g.face_map();
    // The new values of entries 47 to 55. They do not depend on what stood there: entry 48 goes
    // from 4024 to 4068 and entry 55 from 4015 to 4074.
    const std::uint16_t fixed[9] = {4050, 4068, 4069, 4070, 4071, 4072, 4073, 4050, 4074};
    for (std::size_t i = 0; i < face_map_entries; ++i)
        EXPECT_EQ(after[i], i >= 47 && i <= 55 ? fixed[i - 47] : before[i]) << i;
    // Never again: the next refreshes only report it.
    g.log.clear();
    EXPECT_EQ(g.fix.refresh(g.memory), 1);
    // Still the one assignment of the first successful refresh, although refresh() reports 1
    // again.
    EXPECT_EQ(g.memory.assigns, 1);
    EXPECT_EQ(g.log, "");
}

TEST(FaceFix, NothingChangedUnlessEveryCheckHolds) {
    struct Case {
        const char* what;
        // Made after init(), so the fix is already armed and refresh() has to notice the change.
        std::function<void(Game&)> change;
        const char* line;
        bool assigned;
    } cases[] = {
        {"4025 already right",
         [](Game& g) { g.load_resources([](unsigned id, std::string& n) { if (id == 4025) n = "portraits/0201a.jpg"; }); },
         "resource map rejected", false},
        {"a portrait id twice",
         [](Game& g) {
             // A later entry with id 4001 and the very string object of 4001 (entry 28): only
             // the count of ids tells it apart.
             g.load_resources();
             Bytes& t = g.memory.find(kTable, 1)->bytes;
             // Low byte first, 0x0FA1 is 4001. Entry 2000 had the id 2100 before.
             t[2000 * 12 + 4] = 0xA1, t[2000 * 12 + 5] = 0x0F;
             std::memcpy(&t[2000 * 12 + 8], &t[28 * 12 + 8], 4);
         },
         "resource map rejected", false},
        {"another portrait's name",
         [](Game& g) { g.load_resources([](unsigned id, std::string& n) { if (id == 4099) n = "portraits/0405e.jpg"; }); },
         "resource map rejected", false},
        {"count 2521",
         [](Game& g) { g.load_resources(); g.memory.put32(kCount, 2521); },
         "resource map rejected", false},
        {"table unreadable",
         [](Game& g) { g.load_resources(); g.memory.put32(kTablePtr, 0x12340000); },
         "resource map rejected", false},
        {"names with backslashes and capitals",
         [](Game& g) { g.load_resources([](unsigned id, std::string& n) { if (id == 4003) n = "Portraits\\0102C.JPG"; }); },
         "applied: 9 selection WORDs and resource4025 path; player data untouched", true},
        {"face map changed since start-up",
         [](Game& g) { g.load_resources(); g.memory.find(kFaceMap, 224)->bytes[0] ^= 1; },
         "table changed or metadata unwritable", false},
        {"face map read-only",
         [](Game& g) { g.load_resources(); g.memory.find(kFaceMap, 224)->writable = false; },
         "table changed or metadata unwritable", false},
        {"string object read-only",
         [](Game& g) { g.load_resources(); g.memory.find(g.moved_object, 4)->writable = false; },
         "table changed or metadata unwritable", false},
        {"assignment failed",
         [](Game& g) { g.load_resources(); g.memory.assign_works = false; },
         "native string assignment failed", true},
    };
    for (const Case& c : cases) {
        Game g;
        ASSERT_EQ(g.init(), 1);
        const auto before = g.face_map();
        c.change(g);
        g.log.clear();
        const bool applied = std::string(c.line).rfind("applied", 0) == 0;
        EXPECT_EQ(g.fix.refresh(g.memory), applied ? 1 : 0) << c.what;
        EXPECT_EQ(g.log, std::string("portraits-selection ") + c.line + "\n") << c.what;
        EXPECT_EQ(g.memory.assigns, c.assigned ? 1 : 0) << c.what;
        if (applied) continue;
        EXPECT_EQ(g.fix.state(), portrait_fix_state::failed) << c.what;
        // This holds for the failed assignment as well: the string is assigned first, and the face
        // map is written only once that has worked, so a failure never leaves half a change.
        EXPECT_EQ(g.memory.writes, 0) << c.what;
        // In that case the test itself altered the map after the snapshot, so a comparison would
        // fail without the fix having written anything.
        if (std::string(c.what) != "face map changed since start-up") {
            EXPECT_EQ(g.face_map(), before) << c.what;
        }
        // It stops for good.
        g.log.clear();
        EXPECT_EQ(g.fix.refresh(g.memory), 0) << c.what;
        EXPECT_EQ(g.log, "") << c.what;
    }
}

TEST(FaceFix, RefreshDuringTheGamesAssignmentDoesNotReenter) {
    Game g;
    ASSERT_EQ(g.init(), 1);
    g.load_resources();
    // Neither result of refresh() is -1, so the check below also fails if the callback never ran.
    int inner = -1;
    g.memory.during_assign = [&] { inner = g.fix.refresh(g.memory); };
    EXPECT_EQ(g.fix.refresh(g.memory), 1);
    // The inner call finds the fix at work and returns 0 without a second assignment; the outer
    // one then finishes as usual.
    EXPECT_EQ(inner, 0);
    EXPECT_EQ(g.memory.assigns, 1);
}

TEST(FaceFix, BuildDataOfTheSupportedBuild) {
    portrait_fix_build build;
    std::array<std::uint64_t, 100> hashes{};
    ASSERT_TRUE(portrait_build_from_data(build, hashes));
    EXPECT_EQ(build.regions.size(), 7u);
    // The same addresses and resource count that the fake game uses, so the tests above run with
    // the layout of the supported build.
    EXPECT_EQ(build.face_map_address, 0x888870u);
    EXPECT_EQ(build.string_assign_address, 0x7E0A8Eu);
    EXPECT_EQ(build.resource_count, 2522u);
    // The game's own entries 47-55, which the fix changes.
    EXPECT_EQ(build.face_map[47], 4068);
    // The fix changes this 4075 to 4074, and the 4068 of entry 47 to 4050.
    EXPECT_EQ(build.face_map[55], 4075);
    for (std::uint64_t h : hashes) EXPECT_NE(h, 0u);
}
