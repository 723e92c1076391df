// Background overrides on real files under Wine: the file seam (sharing, identity, a
// delete while held) and the test world's HDAssets folder read end to end.
#include "shim/assets/asset_override.h"
#include "shim/assets/sprite_override_core.h"

#include "testworld/gen/hd_images.h"
#include "tests/support/test_env.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstdio>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// The asset files take their paths in UTF-8, while fs::path holds UTF-16 here.
std::string utf8(const fs::path& p) {
    const std::wstring w = p.wstring();
    // One UTF-16 unit takes at most 3 bytes in UTF-8, and one byte is left for the closing zero.
    char out[MAX_PATH * 3 + 1];
    // The length -1 converts the closing zero as well, so `out` can be read as a C string. A
    // failed conversion, for example of a path too long for the buffer, returns 0 and gives an
    // empty result.
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, out, sizeof out, nullptr, nullptr);
    return n > 0 ? std::string(out) : std::string();
}

// Calls each texture 640x480, the size that is looked up, and accepts each picture, so the result
// of a load depends on the manifest and the file alone.
class Registry : public asset_registry {
public:
    std::map<std::uint32_t, std::vector<std::uint32_t>> installed;
    int texture_size(std::uint32_t, std::uint32_t& w, std::uint32_t& h) override {
        w = 640, h = 480;
        return 1;
    }
    int replace_texture(std::uint32_t t, const std::uint32_t* px, std::uint32_t, std::uint32_t, std::uint32_t) override {
        // Copies the pixels as 1024x768 without asking for the size; the pointer need not stay
        // valid after the call.
        installed[t].assign(px, px + 1024 * 768);
        return 1;
    }
    void forget(std::uint32_t) override {}
};

}  // namespace

TEST(AssetFiles, SharedOpenIdentityAndDelete) {
    const fs::path dir = r3test::binaryDir() / "shim-asset-tests";
    std::error_code ec;
    // With an error code instead of exceptions, since the folder may not exist yet.
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path file = dir / ("bild-\u00e4.bmp");
    std::ofstream(file, std::ios::binary) << "0123456789";

    // The launcher may hold the file open for writing while the game reads it.
    HANDLE writer = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // Opened while the writer still has its handle, so this fails unless the seam shares the file
    // for writing and deleting.
    std::unique_ptr<asset_file> f = asset_win32_files().open(utf8(file));
    ASSERT_TRUE(f);
    asset_file_identity first, touched;
    ASSERT_TRUE(f->identity(first));
    EXPECT_EQ(first.size, 10u);
    std::uint64_t size = 0;
    ASSERT_TRUE(f->size(size));
    EXPECT_EQ(size, 10u);
    char buf[4];
    ASSERT_TRUE(f->seek(6));
    // From position 6 the last four of ten bytes are left, so the read ends exactly at the end of
    // the file.
    EXPECT_TRUE(hd_read_exact(*f, buf, 4));
    EXPECT_EQ(std::string(buf, 4), "6789");

    FILETIME later{};
    GetSystemTimeAsFileTime(&later);
    // One step of the high word is about seven minutes, so the new time surely differs from the
    // one the file was created with.
    later.dwHighDateTime += 1;
    ASSERT_TRUE(SetFileTime(writer, nullptr, nullptr, &later));
    // Asked again through the handle that is already open: identity has to report the present
    // state, not the one from the opening.
    ASSERT_TRUE(f->identity(touched));
    EXPECT_NE(touched, first);
    // Still the same file, so the difference comes from the write time.
    EXPECT_EQ(touched.index, first.index);
    CloseHandle(writer);

    // Deleting is allowed while the shim holds the file; afterwards it cannot be opened.
    EXPECT_TRUE(DeleteFileW(file.c_str()));
    // Windows removes the name for good when the last handle closes, so f has to let go before the
    // next open can be expected to fail.
    f.reset();
    EXPECT_FALSE(asset_win32_files().open(utf8(file)));
}

TEST(AssetOverride, TheTestWorldsHDAssetsFolder) {
    const fs::path game = r3test::binaryDir() / "world" / "hdassets";
    background_overrides overrides;
    std::string log;
    const unsigned entries = overrides.init(utf8(game / "rasenko3.exe"), asset_win32_files(),
                                            [&](const std::string& line) { log += line; });
    const auto broken = testworld::brokenBackgrounds();
    // The six pictures of `good`, one entry for each broken file and one more. Duplicates and
    // refused lines are not counted.
    EXPECT_EQ(entries, 6 + broken.size() + 1);
    // The first line for a name stays in force: the load of BILDER\HINTERGRUND.TGA below still
    // yields hintergrund-24.bmp.
    EXPECT_NE(log.find("asset-manifest-duplicate original=bilder/hintergrund.tga "
                       "replacement=backgrounds/tabelle-bitfields.bmp\n"),
              std::string::npos);
    // A step to the parent folder, a reserved device name, a drive letter and an empty path part;
    // each is logged with the path as written in the manifest.
    for (const char* path : {"..\\x.bmp", "backgrounds/con.bmp", "c:/x.bmp", "a//b.bmp"})
        EXPECT_NE(log.find(std::string(" replacement=") + path + "\n"), std::string::npos) << path;
    EXPECT_NE(log.find("asset-manifest-invalid original= replacement=\n"), std::string::npos);
    EXPECT_NE(log.find("asset-manifest entries=" + std::to_string(entries) + " root=" + utf8(game) + "\\HDAssets\\\n"),
              std::string::npos)
        << log;

    Registry registry;
    struct Good {
        const char* name;
        const char* file;
    };
    // The names differ in case and slashes on purpose. The files cover the accepted BMP forms and
    // a PNG.
    const Good good[] = {{"BILDER\\HINTERGRUND.TGA", "hintergrund-24.bmp"},
                         {"bilder/hauptmenue.tga", "hauptmenue-32-top-down.bmp"},
                         {"Bilder\\Tabelle.tga", "tabelle-bitfields.bmp"},
                         {"Bilder\\Kader.tga", "kader-bitfields-v5.bmp"},
                         {"Bilder\\Finanzen.tga", "finanzen-10-bit.bmp"},
                         {"Bilder\\Stadion.tga", "stadion.png"}};
    std::uint32_t texture = 0x1000;
    for (const Good& g : good) {
        // Leaves just this load's lines, which are printed if it fails.
        log.clear();
        EXPECT_EQ(overrides.texture(g.name, ++texture, asset_win32_files(), registry), 1) << g.name << log;
        // The expected pixels are generated from the file name, so a picture swapped with another
        // one would be noticed too.
        EXPECT_TRUE(registry.installed[texture] == testworld::backgroundPicture(g.file)) << g.name;
    }
    for (const auto& b : broken) {
        log.clear();
        EXPECT_EQ(overrides.texture(("Kaputt\\" + b.reason + ".tga").c_str(), ++texture, asset_win32_files(), registry),
                  0);
        // Up to the first space the log holds the word of its first line, the exact reason; the
        // general asset-invalid-or-missing comes after it.
        EXPECT_EQ(log.substr(0, log.find(' ')), "asset-" + b.reason) << b.file;
    }
    // What a load costs under Wine: a decode after the file was touched (24-bit BMP, PNG),
    // and a cached hit, which still opens the file once to prove it unchanged.
    auto ms_per_load = [&](const char* name, int loads, bool touch) {
        LARGE_INTEGER f, t0, t1;
        QueryPerformanceFrequency(&f);
        QueryPerformanceCounter(&t0);
        for (int i = 0; i < loads; ++i) {
            if (touch) {
                // Has to be the file behind `name`, or the touch would not force a decode. Names
                // other than Stadion lead to the 24-bit BMP.
                const fs::path file = game / "HDAssets" / "backgrounds" /
                                      (std::string(name) == "Bilder\\Stadion.tga" ? "stadion.png" : "hintergrund-24.bmp");
                HANDLE h = CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
                FILETIME ft;
                GetSystemTimeAsFileTime(&ft);
                // Adds i + 1 seconds, counted in units of 100 ns, so that two loads in quick
                // succession still see different write times.
                ft.dwLowDateTime += static_cast<DWORD>(i + 1) * 10000000u;
                SetFileTime(h, nullptr, nullptr, &ft);
                CloseHandle(h);
            }
            // The same texture each time; its picture is simply installed again.
            EXPECT_EQ(overrides.texture(name, 0x9000, asset_win32_files(), registry), 1);
        }
        QueryPerformanceCounter(&t1);
        // Milliseconds for one load on average. With `touch` set, the time for changing the write
        // time is included.
        return 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart) / loads;
    };
    const double bmp_decode = ms_per_load("Bilder\\Hintergrund.tga", 4, true);
    const double png_decode = ms_per_load("Bilder\\Stadion.tga", 4, true);
    // The decode two lines above left this picture in the cache with its present write time, so
    // all 200 loads are hits.
    const double hit = ms_per_load("Bilder\\Hintergrund.tga", 200, false);
    std::printf("background load under Wine: 24-bit BMP decode %.2f ms, PNG decode %.2f ms, cached hit %.3f ms\n",
                bmp_decode, png_decode, hit);
    // Compares the two measurements with each other and sets no fixed limit, so it does not depend
    // on the speed of the machine.
    EXPECT_LT(hit, bmp_decode);

    log.clear();
    // This entry is in the manifest but its file is not in the folder, so the failure comes from
    // opening it.
    EXPECT_EQ(overrides.texture("Kaputt\\bmp-open-failed.tga", ++texture, asset_win32_files(), registry), 0);
    EXPECT_EQ(log.substr(0, log.find('\n')), "asset-bmp-open-failed original= replacement=backgrounds/missing.bmp");
}

namespace {

// Describes one native texture whose size and hash agree with the manifest line of the test below,
// and keeps the picture installed last.
class SpriteRegistry : public sprite_registry {
public:
    std::vector<std::uint32_t> installed;
    int texture_size(std::uint32_t, std::uint32_t& w, std::uint32_t& h) override {
        // The same 3 and 2 as in the manifest's size columns.
        w = 3, h = 2;
        return 1;
    }
    int native_rgba_hash(std::uint32_t, std::uint64_t& hash) override {
        // The number form of the 00C0FFEE00C0FFEE in the manifest.
        hash = 0x00c0ffee00c0ffeeull;
        return 1;
    }
    int camp_marker_hash(std::uint32_t, std::uint64_t&) override { return 0; }
    int read_icon(std::uint32_t, std::uint32_t*, std::uint32_t, std::uint32_t) override { return 0; }
    int replace_sprite_texture(std::uint32_t, const std::uint32_t* px, std::uint32_t w, std::uint32_t h,
                               std::uint32_t) override {
        // Takes the size it is given, since sprites have no fixed one; the product is formed as
        // size_t.
        installed.assign(px, px + std::size_t(w) * h);
        return 1;
    }
};

}  // namespace

// The sprite manifest and its images read through the Win32 files, the image path's "/"
// joined to the root's "\".
TEST(SpriteFiles, ManifestAndImageFromTheGameFolder) {
    const fs::path dir = r3test::binaryDir() / "shim-sprite-tests";
    std::error_code ec;
    fs::remove_all(dir, ec);
    // Creates HDAssets on the way, where the manifest is put next.
    fs::create_directories(dir / "HDAssets" / "sprites");
    std::ofstream(dir / "HDAssets" / "sprites.tsv", std::ios::binary)
        << "# sprites\r\nBilder\\Knopf.bmp\tsprites/knopf-v1.tga\t3\t2\t00C0FFEE00C0FFEE\r\n";
    // A TGA header has 18 bytes; what is not set stays zero, so there is no image id and no colour
    // map.
    std::vector<std::uint8_t> tga(18, 0);
    // Type 2 is uncompressed true colour, 5 wide, 3 high, 32 bits a pixel. 0x28 stands for 8 alpha
    // bits and rows from top to bottom, so the pixels follow in the order they are compared.
    tga[2] = 2, tga[12] = 5, tga[14] = 3, tga[16] = 32, tga[17] = 0x28;  // hd(3) x hd(2)
    // 5 × 3 = 15 opaque pixels, each of its own colour. Pixel 1 is 0xFF010203 and is stored low
    // byte first as 03 02 01 FF: blue, green, red, alpha.
    for (std::uint32_t i = 0; i < 15; ++i)
        for (int b = 0; b < 4; ++b) tga.push_back(static_cast<std::uint8_t>((0xFF000000u | i * 0x010203u) >> (8 * b)));
    std::ofstream(dir / "HDAssets" / "sprites" / "knopf-v1.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), static_cast<std::streamsize>(tga.size()));

    sprite_overrides sprites;
    std::string log;
    EXPECT_EQ(sprites.init(utf8(dir / "rasenko3.exe"), false, asset_win32_files(),
                           [&](const std::string& l) { log += l; }),
              1u);
    SpriteRegistry registry;
    // Found although the manifest writes Bilder\Knopf.bmp, with capitals and a backslash.
    EXPECT_EQ(sprites.texture("bilder/knopf.bmp", 0x10000, asset_win32_files(), registry), 1);
    ASSERT_EQ(registry.installed.size(), 15u);
    // The last pixel is 0xFF0E1C2A. It is right only if rows and colour bytes kept their order and
    // the file was read to its end.
    EXPECT_EQ(registry.installed[14], 0xFF000000u | 14 * 0x010203u);
    EXPECT_NE(log.find("sprite-hit original=bilder/knopf.bmp replacement=sprites/knopf-v1.tga\n"), std::string::npos)
        << log;
    fs::remove_all(dir, ec);
}
