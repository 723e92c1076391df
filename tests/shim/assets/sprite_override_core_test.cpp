// The sprite-override protocol over files in memory and a registry that records what it
// is asked to do: the identity checks, the icon upscaling, the trace mode, the log lines.
#include "shim/assets/sprite_override_core.h"

#include "shim/assets/icon_upscale.h"
#include "shim/assets/texture_pixels.h"
#include "testworld/gen/hd_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

const std::string kExe = "C:\\Spiel\\rasenko3.exe";
// The directory of kExe plus HDAssets. init() is given only the executable's path and must arrive
// at this root itself, since the files in memory are found under it alone.
const std::string kRoot = "C:\\Spiel\\HDAssets\\";
using Bytes = std::vector<std::uint8_t>;
using Pixels = std::vector<std::uint32_t>;

// Files are looked up by their full path, compared byte for byte. The protocol must join the root
// and the manifest's path unchanged, so a key mixes backslashes from the root with the forward
// slash of sprites/.
class MemoryFiles : public asset_files {
public:
    std::map<std::string, Bytes> files;
    std::string failing_read;  // a file whose reads fail
    void put(const std::string& rel, Bytes b) { files[kRoot + rel] = std::move(b); }
    std::unique_ptr<asset_file> open(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return nullptr;
        // A file marked as failing still opens and reports its size, and only its reads fail. This
        // keeps a read error apart from a missing file, for which open() returns null.
        return std::make_unique<File>(it->second, path == failing_read);
    }

private:
    struct File : asset_file {
        File(const Bytes& b, bool fail) : source(b), fail(fail) {}
        bool size(std::uint64_t& out) override { return source.size(out); }
        bool seek(std::uint64_t p) override { return source.seek(p); }
        bool read(void* b, std::size_t n, std::size_t& got) override { return !fail && source.read(b, n, got); }
        bool identity(asset_file_identity&) override { return false; }
        hd_memory_source source;
        bool fail;
    };
};

struct Texture {
    std::uint32_t w, h;
    Pixels pixels;      // canonical native pixels
    // Chosen by the test and not computed from the pixels, so a matching or wrong identity can be
    // set up at will.
    std::uint64_t hash;
    bool hashable = true;
};

class FakeRegistry : public sprite_registry {
public:
    std::map<std::uint32_t, Texture> textures;
    std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> installed_size;
    std::map<std::uint32_t, Pixels> installed;
    // Count the calls, so that tests can prove when no hash was asked for and which of the two
    // kinds was used.
    int hashes = 0, camp_hashes = 0;
    bool refuse = false;

    int texture_size(std::uint32_t t, std::uint32_t& w, std::uint32_t& h) override {
        auto it = textures.find(t);
        // An unknown texture is an ordinary failure here. The methods below use at(), which
        // throws, so asking them about a texture that does not exist breaks the test.
        if (it == textures.end()) return 0;
        w = it->second.w, h = it->second.h;
        return 1;
    }
    int native_rgba_hash(std::uint32_t t, std::uint64_t& out) override {
        ++hashes;
        // The call is counted before it can fail, so attempts without a result show in the counter
        // too.
        if (!textures.at(t).hashable) return 0;
        out = textures.at(t).hash;
        return 1;
    }
    int camp_marker_hash(std::uint32_t t, std::uint64_t& out) override {
        ++camp_hashes;
        // The XOR makes this hash differ from the plain one, so a log line shows which was used:
        // 0x77 becomes 0xBD.
        out = textures.at(t).hash ^ 0xCA;
        return 1;
    }
    int read_icon(std::uint32_t t, std::uint32_t* px, std::uint32_t w, std::uint32_t h) override {
        const Texture& x = textures.at(t);
        // The caller must pass the texture's exact size, because the copy below writes that many
        // pixels into its buffer.
        if (x.w != w || x.h != h || w > 160 || h > 180) return 0;
        std::memcpy(px, x.pixels.data(), x.pixels.size() * 4);
        return 1;
    }
    int replace_sprite_texture(std::uint32_t t, const std::uint32_t* px, std::uint32_t w, std::uint32_t h,
                               std::uint32_t pitch) override {
        const Texture& x = textures.at(t);
        // Only an image of the scaled size with no padding between rows is taken, for example 51 x
        // 45 with a pitch of 204 for a 32 x 28 texture. The protocol must therefore scale the size
        // itself before it installs anything.
        if (refuse || w != std::uint32_t(hd(int(x.w))) || h != std::uint32_t(hd(int(x.h))) || pitch != w * 4) return 0;
        installed_size[t] = {w, h};
        // Copied, so that the test can still compare the pixels after the caller has released its
        // buffer.
        installed[t] = Pixels(px, px + std::size_t(w) * h);
        return 1;
    }
};

Bytes tga(unsigned w, unsigned h, std::uint32_t seed) {
    Bytes out(18, 0);
    out[2] = 2, out[12] = std::uint8_t(w), out[13] = std::uint8_t(w >> 8), out[14] = std::uint8_t(h),
    out[15] = std::uint8_t(h >> 8), out[16] = 32, out[17] = 0x28;
    // The seed varies the colours between files while alpha stays 0xFF. Bytes are written lowest
    // first, as a 32-bit TGA stores them.
    for (unsigned i = 0; i < w * h; ++i)
        for (int b = 0; b < 4; ++b) out.push_back(std::uint8_t((0xFF000000u | (i * 2654435761u + seed)) >> (8 * b)));
    return out;
}

// The pixels that a correct installation of the file must hand to the registry: everything after
// the 18-byte header, read as 32-bit values.
Pixels tga_pixels(const Bytes& file) {
    Pixels p((file.size() - 18) / 4);
    std::memcpy(p.data(), file.data() + 18, file.size() - 18);
    return p;
}

struct Fixture {
    MemoryFiles files;
    FakeRegistry registry;
    sprite_overrides sprites;
    std::string log;
    // Stores the manifest before starting the protocol, because init() reads it there and then. It
    // returns the number of valid entries, and log messages collect in `log` until a test clears
    // it.
    unsigned init(const std::string& manifest, bool trace = false) {
        files.put("sprites.tsv", Bytes(manifest.begin(), manifest.end()));
        return sprites.init(kExe, trace, files, [this](const std::string& l) { log += l; });
    }
    int load(const char* name, std::uint32_t t) { return sprites.texture(name, t, files, registry); }
};

Texture texture(std::uint32_t w, std::uint32_t h, std::uint64_t hash) {
    Texture t{w, h, Pixels(std::size_t(w) * h), hash};
    // Opaque pixels that differ from one to the next, so upscaling them gives a result worth
    // comparing.
    for (std::size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = 0xFF000000u | std::uint32_t(i * 40503u);
    return t;
}

}  // namespace

TEST(SpriteOverrides, InstalledOnlyWhenNameSizeAndHashMatch) {
    Fixture f;
    // The manifest names the native size, 41 x 57, but the image file has to hold the scaled one.
    const Bytes button = tga(hd(41), hd(57), 1);
    f.files.put("sprites/button.tga", button);
    f.files.put("sprites/broken.tga", Bytes(button.begin(), button.end() - 1));
    f.files.put("sprites/bad.png", Bytes(60, 1));
    // All six lines count as valid although one image is missing and two are damaged: init()
    // checks only the text, and an image is opened when its texture is loaded.
    EXPECT_EQ(f.init("Bilder\\Knopf.BMP\tsprites/button.tga\t41\t57\t00000000000000a1\n"
                     "size.bmp\tsprites/button.tga\t41\t57\t00000000000000a1\n"
                     "twin.bmp\tsprites/button.tga\t41\t57\t00000000000000a1\n"
                     "gone.bmp\tsprites/gone.tga\t41\t57\t00000000000000a1\n"
                     "broken.bmp\tsprites/broken.tga\t41\t57\t00000000000000a1\n"
                     "png.bmp\tsprites/bad.png\t41\t57\t00000000000000a1\n"),
              6u);
    // Only 0x1000 has everything right. 0x2000 differs in width and 0x3000 in its hash, while the
    // last three match their entries and fail because of the image file.
    f.registry.textures[0x1000] = texture(41, 57, 0xa1);
    f.registry.textures[0x2000] = texture(42, 57, 0xa1);
    f.registry.textures[0x3000] = texture(41, 57, 0xa2);
    f.registry.textures[0x4000] = texture(41, 57, 0xa1);
    f.registry.textures[0x5000] = texture(41, 57, 0xa1);
    f.registry.textures[0x6000] = texture(41, 57, 0xa1);
    f.log.clear();
    EXPECT_EQ(f.load("./bilder/knopf.bmp", 0x1000), 1);
    EXPECT_EQ(f.registry.installed.at(0x1000), tga_pixels(button));
    EXPECT_EQ(f.load("size.bmp", 0x2000), 0);
    EXPECT_EQ(f.load("twin.bmp", 0x3000), 0);
    EXPECT_EQ(f.load("gone.bmp", 0x4000), 0);
    EXPECT_EQ(f.load("broken.bmp", 0x5000), 0);
    EXPECT_EQ(f.load("png.bmp", 0x6000), 0);
    EXPECT_EQ(f.registry.installed.size(), 1u);
    // The size is compared before the hash, so size.bmp gets no identity line. A wrong hash logs
    // both values first. A damaged PNG adds a line with its reason, while a damaged TGA is
    // reported just like a missing file.
    EXPECT_EQ(f.log,
                  "sprite-hit original=bilder/knopf.bmp replacement=sprites/button.tga\n"
                  "sprite-source-size-mismatch original=size.bmp replacement=sprites/button.tga\n"
                  "sprite-identity expected=00000000000000a1 actual=00000000000000a2\n"
                  "sprite-source-mismatch original=twin.bmp replacement=sprites/button.tga\n"
                  "sprite-invalid-or-missing original=gone.bmp replacement=sprites/gone.tga\n"
                  "sprite-invalid-or-missing original=broken.bmp replacement=sprites/broken.tga\n"
                  "sprite-png-signature original= replacement=sprites/bad.png\n"
                  "sprite-invalid-or-missing original=png.bmp replacement=sprites/bad.png\n");
    // The registry refusing the image is said too.
    f.registry.refuse = true;
    f.log.clear();
    // The same name and texture that succeeded above, so the refusal is the only difference, and
    // an earlier hit does not keep the image from being tried again.
    EXPECT_EQ(f.load("bilder/knopf.bmp", 0x1000), 0);
    EXPECT_EQ(f.log, "sprite-apply-failed original=bilder/knopf.bmp replacement=sprites/button.tga\n");
}

TEST(SpriteOverrides, IconsUpscaledByNameAndSize) {
    Fixture f;
    // The manifest exists but has no entries, so whatever is installed below comes from the
    // built-in icon list.
    EXPECT_EQ(f.init("# only a comment\n"), 0u);
    EXPECT_EQ(f.log, "sprite-manifest entries=0 root=" + kRoot + "\n");
    f.registry.textures[1] = texture(32, 28, 1);
    f.registry.textures[2] = texture(33, 28, 1);
    f.registry.textures[3] = texture(32, 28, 1);
    f.log.clear();
    EXPECT_EQ(f.load("Buero\\Bilanz_Gross.BMP", 1), 1);
    // The upscaled icon has the scaled size of its texture: 32 x 28 becomes 51 x 45.
    EXPECT_EQ(f.registry.installed_size.at(1), std::make_pair(51u, 45u));
    Pixels want(51 * 45);
    ASSERT_TRUE(upscale_icon_pixels(f.registry.textures[1].pixels.data(), 32, 28, want.data()));
    EXPECT_EQ(f.registry.installed.at(1), want);
    EXPECT_EQ(f.load("buero/bilanz_gross.bmp", 2), 0);  // another size than the list's
    EXPECT_EQ(f.load("buero/unbekannt.bmp", 3), 0);
    // Icons are recognised by name and native size alone, so normal play is spared the cost of
    // hashing.
    EXPECT_EQ(f.registry.hashes, 0);  // without the trace nothing is hashed
    EXPECT_EQ(f.log, "");
}

TEST(SpriteOverrides, RefusedEntryHidesTheIcon) {
    Fixture f;
    // The first name is refused for its .gif path and the second voided by its duplicate. Both
    // stay in the table as invalid, and such a name must not fall back to the built-in icon: the
    // same name and size are upscaled in the test above.
    f.init("buero/bilanz_gross.bmp\tsprites/x.gif\t32\t28\t0000000000000001\n"
           "buero/bilanz_klein.bmp\tsprites/a.tga\t32\t28\t0000000000000001\n"
           "buero/bilanz_klein.bmp\tsprites/b.tga\t32\t28\t0000000000000001\n");
    f.registry.textures[1] = texture(32, 28, 1);
    EXPECT_EQ(f.load("buero/bilanz_gross.bmp", 1), 0);
    EXPECT_EQ(f.load("buero/bilanz_klein.bmp", 1), 0);
    EXPECT_TRUE(f.registry.installed.empty());
}

TEST(SpriteOverrides, SizesAndFontsNeverTaken) {
    Fixture f;
    const std::string hash = "\t0000000000000001\n";
    f.init("big.bmp\tsprites/a.tga\t640\t479" + hash, true);
    f.registry.textures[1] = texture(640, 480, 1);
    f.registry.textures[2] = texture(640, 479, 1);
    f.registry.textures[3] = texture(8, 8, 1);
    f.log.clear();
    EXPECT_EQ(f.load("big.bmp", 1), 0);  // 640 x 480 is a background's
    // A small texture that would otherwise be traced; the name alone rules it out.
    EXPECT_EQ(f.load("fonts/myfont.bmp", 3), 0);
    // A null name and texture 0 are turned away quietly, before the registry is asked for
    // anything.
    EXPECT_EQ(f.load(nullptr, 3), 0);
    EXPECT_EQ(f.load("a.bmp", 0), 0);
    EXPECT_EQ(f.log, "");  // not even traced
}

TEST(SpriteOverrides, TraceMode) {
    Fixture f;
    f.init("known.bmp\tsprites/k.tga\t4\t4\t0000000000000005\nrefused.bmp\tbad\n", true);
    f.files.put("sprites/k.tga", tga(hd(4), hd(4), 3));
    f.registry.textures[1] = texture(4, 4, 0x1234);
    f.registry.textures[2] = texture(7, 7, 0x77);
    f.registry.textures[3] = texture(32, 28, 0x99);
    f.registry.textures[4] = texture(4, 4, 5);
    f.registry.textures[5] = texture(4, 4, 6);
    f.registry.textures[5].hashable = false;
    f.log.clear();
    // The same name and texture ten times over give a single candidate line, so a trace does not
    // grow with each reload.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(f.load("Bilder\\Neu.bmp", 1), 0);
    // This name is traced with the camp marker hash, which is why the log shows 0xbd and not 0x77.
    EXPECT_EQ(f.load("tralager/punkt.bmp", 2), 0);
    EXPECT_EQ(f.load("buero/bilanz_gross.bmp", 3), 1);
    EXPECT_EQ(f.load("known.bmp", 4), 1);
    // A refused entry installs nothing but is still traced, which gives its author the size and
    // hash for a correct line.
    EXPECT_EQ(f.load("refused.bmp", 4), 0);
    // Without a hash there is no candidate line, only the message that it was unavailable.
    EXPECT_EQ(f.load("hashless.bmp", 5), 0);
    EXPECT_EQ(f.registry.camp_hashes, 1);
    EXPECT_EQ(f.log,
              "sprite-candidate\tbilder/neu.bmp\t4\t4\t0000000000001234\n"
              "sprite-candidate\ttralager/punkt.bmp\t7\t7\t00000000000000bd\n"
              "sprite-candidate\tbuero/bilanz_gross.bmp\t32\t28\t0000000000000099\n"
              "sprite-filtered original=buero/bilanz_gross.bmp replacement=runtime\n"
              "sprite-candidate\tknown.bmp\t4\t4\t0000000000000005\n"
              "sprite-hit original=known.bmp replacement=sprites/k.tga\n"
              "sprite-candidate\trefused.bmp\t4\t4\t0000000000000005\n"
              "sprite-source-hash-unavailable original=hashless.bmp replacement=\n");
    // With 1024 records held, new textures are not traced.
    for (unsigned i = 0; i < 1100; ++i) f.load(("n" + std::to_string(i) + ".bmp").c_str(), 1);
    const std::string tail = f.log.substr(f.log.rfind("sprite-candidate"));
    // Five records are held from the loads above, as the texture without a hash takes none. n0 to
    // n1018 add 1019 and reach 1024, so n1019 and later leave no trace. Comparing the log to its
    // very end proves that nothing follows.
    EXPECT_EQ(tail, "sprite-candidate\tn1018.bmp\t4\t4\t0000000000001234\n");
}

TEST(SpriteOverrides, ManifestMissingBrokenOrFull) {
    Fixture f;
    // Calls the protocol directly, because the fixture's init() would first store a manifest.
    f.sprites.init(kExe, false, f.files, [&](const std::string& l) { f.log += l; });
    EXPECT_EQ(f.log, "sprite-manifest-missing original= replacement=" + kRoot + "sprites.tsv\n");

    Fixture g;
    // The manifest can be opened but not read, so the log must speak of a read error and not of a
    // missing file.
    g.files.failing_read = kRoot + "sprites.tsv";
    EXPECT_EQ(g.init("a.bmp\tsprites/a.tga\t1\t1\t0000000000000001\n"), 0u);
    EXPECT_EQ(g.log, "sprite-manifest-limit-or-read-error original= replacement=\n");
    EXPECT_TRUE(g.sprites.entries().empty());

    Fixture h;
    std::string full;
    // One name more than the table holds, which voids the whole manifest and leaves no valid
    // entry.
    for (int i = 0; i < 1025; ++i) full += "s" + std::to_string(i) + ".bmp\tsprites/a.tga\t1\t1\t0000000000000001\n";
    EXPECT_EQ(h.init(full), 0u);
    EXPECT_EQ(h.log, "sprite-manifest-limit-or-read-error original= replacement=\n");
    h.registry.textures[1] = texture(1, 1, 1);
    EXPECT_EQ(h.load("s0.bmp", 1), 0);

    Fixture rootless;
    // A path without a directory gives no root to look under, so init() returns 0 and logs
    // nothing, not even a missing manifest.
    EXPECT_EQ(rootless.sprites.init("rasenko3.exe", false, rootless.files, [&](const std::string& l) { rootless.log += l; }),
              0u);
    EXPECT_EQ(rootless.log, "");
}
