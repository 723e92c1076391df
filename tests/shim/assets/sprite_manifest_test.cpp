// The sprite manifest: its field rules, the line rules, duplicates and the table limit,
// and the reading of sprite images (TGA, PNG) with their sizes proved before allocation.
#include "shim/assets/sprite_manifest.h"

#include "testworld/gen/hd_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Feeds the whole text in one call and then finishes, so a last line without a newline is read
// too. `root` is the length in bytes of the root path, which the parser adds to each image path
// for its length limit.
sprite_manifest_parser parsed(const std::string& text, std::size_t root = 40) {
    sprite_manifest_parser p(root);
    p.feed(text);
    p.finish();
    return p;
}

// Joins the log lines with nothing between them, because each one already ends in its own newline.
// The expected strings can then be compared as one text, order included.
std::string lines(const sprite_manifest_parser& p) {
    std::string out;
    for (const std::string& l : p.log_lines()) out += l;
    return out;
}

// Everything after the name in a valid line, starting with its tab, so a test writes only the name
// in front. It is 37 bytes long, which the line-length tests below build on.
const std::string good = "\tsprites/a.tga\t32\t28\t0123456789abcdef";

// Builds an uncompressed 32-bit TGA: an 18-byte header with width and height in little-endian
// order, then w * h * 4 pixel bytes. Descriptor 0x28 means 8 alpha bits and rows stored from the
// top down. With 0 x 0 only the header is left.
std::vector<std::uint8_t> tga(unsigned w, unsigned h, std::uint8_t descriptor = 0x28) {
    std::vector<std::uint8_t> out(18, 0);
    out[2] = 2;
    out[12] = static_cast<std::uint8_t>(w);
    out[13] = static_cast<std::uint8_t>(w >> 8);
    out[14] = static_cast<std::uint8_t>(h);
    out[15] = static_cast<std::uint8_t>(h >> 8);
    out[16] = 32;
    out[17] = descriptor;
    for (unsigned i = 0; i < w * h; ++i) {
        // The product wraps at 32 bits, is shifted down to 24 bits, and then gets 0x80 as its
        // alpha. For i = 1 the product is 0x9E3779B1 and v is 0x809E3779. Neighbouring pixels
        // differ, so a shifted or swapped row would show in the comparison.
        const std::uint32_t v = 0x80000000u | i * 2654435761u >> 8;
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    }
    return out;
}

// A source whose length is what it claims, holding only the given head: a reader that
// trusted a header and read or allocated the whole claimed picture would fail or abort.
struct ClaimedSource : hd_image_source {
    std::vector<std::uint8_t> head;
    // Has no default, so a test must set it before handing the source to a reader.
    std::uint64_t claimed;
    std::uint64_t position = 0;
    // Sums up the bytes handed out over all calls, which lets a test prove how early a reader gave
    // up.
    std::size_t read_bytes = 0;
    bool size(std::uint64_t& out) override { return out = claimed, true; }
    // A seek to exactly the claimed end succeeds, and one past it reports failure.
    bool seek(std::uint64_t p) override { return position = p, p <= claimed; }
    bool read(void* buffer, std::size_t n, std::size_t& got) override {
        // The position is compared first, because the unsigned subtraction would wrap beyond the
        // head. With an 18-byte head, a read at 10 gets at most 8 bytes and a read at 18 gets
        // none. Even then the read reports success, so only `got` tells the caller that data ran
        // out.
        got = position < head.size() ? std::min<std::size_t>(n, head.size() - static_cast<std::size_t>(position)) : 0;
        std::memcpy(buffer, head.data() + position, got);
        position += got;
        read_bytes += got;
        return true;
    }
};

}  // namespace

TEST(SpriteManifest, FieldRules) {
    struct Name {
        const char* in;
        const char* out;  // null: invalid
    };
    // Accepted names come back with slashes for backslashes, ASCII letters in lower case and every
    // leading "./" removed. Bytes above 0x7F pass through unchanged. Refused are names that end up
    // empty, control bytes, colons, a slash at either end, empty segments, and "." or ".." as a
    // segment.
    const Name names[] = {
        {"Buero\\Bilanz_Gross.BMP", "buero/bilanz_gross.bmp"},
        {"./.\\hilfe/grafik/M01.bmp", "hilfe/grafik/m01.bmp"},
        {"a\xC3\xA4.bmp", "a\xC3\xA4.bmp"},
        {"", nullptr},
        {"./", nullptr},
        {"c:x.bmp", nullptr},
        {"a\x01.bmp", nullptr},
        {"a\x7F", nullptr},
        {"/a.bmp", nullptr},
        {"a/", nullptr},
        {"a//b", nullptr},
        {"a/./b", nullptr},
        {"a/../b", nullptr},
        {"..", nullptr},
    };
    for (const Name& c : names) {
        std::string out;
        const bool ok = normalize_name(c.in, out);
        EXPECT_EQ(ok, c.out != nullptr) << c.in;
        // Both are tested so that a name accepted by mistake is reported above, without comparing
        // a string with a null pointer.
        if (ok && c.out) {
            EXPECT_EQ(out, c.out);
        }
    }
    std::string out;
    // The limit of 255 bytes applies to the normalized name: the last input has 257 bytes, but its
    // "./" is dropped before the length counts.
    EXPECT_TRUE(normalize_name(std::string(255, 'a'), out));
    EXPECT_FALSE(normalize_name(std::string(256, 'a'), out));
    EXPECT_TRUE(normalize_name("./" + std::string(255, 'a'), out));

    // Image paths are not normalized, only accepted or refused, so upper case and backslashes fail
    // here although names may have them. Windows reserves device names such as con and lpt9 even
    // with an extension, while com0 and console are ordinary names. One directory level and one
    // dot are allowed.
    const std::pair<std::string, int> paths[] = {
        {"sprites/hd50-arrow-down-normal-v1.tga", 1}, {"sprites/r3portrait-0101a-v1.png", 1},
        {"sprites/a.tga", 1},          {"sprites/com0.tga", 1},    {"sprites/console.png", 1},
        {"sprites/.tga", 0},           {"sprites/A.tga", 0},       {"sprites/a.TGA", 0},
        {"sprites/a.bmp", 0},          {"sprites/x/a.tga", 0},     {"sprites\\a.tga", 0},
        {"Sprites/a.tga", 0},          {"sprites/con.tga", 0},     {"sprites/lpt9.png", 0},
        {"sprites/a b.tga", 0},        {"../sprites/a.tga", 0},    {"sprites/a.tga.png", 0},
        {"sprites/" + std::string(87, 'a') + ".tga", 1},  // 99 bytes
        {"sprites/" + std::string(88, 'a') + ".tga", 0},  // 100 bytes
    };
    for (const auto& [path, safe] : paths) EXPECT_EQ(safe_sprite_path(path), safe) << path;

    unsigned v = 0;
    // The second argument is the largest value allowed, itself included, and the smallest is 1.
    // Leading zeros do no harm.
    EXPECT_TRUE(parse_dimension("640", 640, v));
    EXPECT_EQ(v, 640u);
    EXPECT_TRUE(parse_dimension("007", 640, v));
    EXPECT_EQ(v, 7u);
    // Digits only: no sign, blank or hex prefix. The long run of nines must be refused and not
    // wrap round to a number within the range.
    for (const char* bad : {"", "0", "641", "+1", "1 ", "0x10", "99999999999999999999999"})
        EXPECT_FALSE(parse_dimension(bad, 640, v)) << bad;

    std::uint64_t h = 0;
    EXPECT_TRUE(parse_hash("0123456789ABCdef", h));
    EXPECT_EQ(h, 0x0123456789abcdefull);
    // Exactly 16 hex digits are needed. The first two have 15 and 17 characters; the last two have
    // 16, so only a check of each character refuses them, the minus sign included.
    for (const char* bad : {"0123456789abcde", "0123456789abcdef0", "0123456789abcdeg", "-123456789abcdef"})
        EXPECT_FALSE(parse_hash(bad, h)) << bad;

    // The second name counts as a font although the word is nowhere in it, and the third does not
    // although its directory is called font.
    EXPECT_TRUE(is_font_name("fonts/arialfont.bmp"));
    EXPECT_TRUE(is_font_name("x/mssans10.bmp"));
    EXPECT_FALSE(is_font_name("font/bilanz.bmp"));
}

TEST(SpriteManifest, LinesAndRefusals) {
    // The first lines hold a byte order mark, a comment, a blank line and a doubled CR before the
    // newline, none of which may spoil an entry. The a.bmp line has both dimensions at their
    // maximum, and that full-screen pair is refused, while 640 x 479 in the last line passes.
    const sprite_manifest_parser p = parsed(
        "\xEF\xBB\xBF# comment\r\n"
        "\r\n"
        "Buero\\Bilanz_Gross.BMP\tsprites/bilanz.tga\t32\t28\t0123456789ABCDEF\r\r\n"
        "a.bmp\tsprites/a.tga\t640\t480\t0123456789abcdef\n"
        "b.bmp\tsprites/b.tga\t32\t28\n"
        "c.bmp\tsprites/c.tga\t32\t28\t0123456789abcdef\textra\n"
        "fonts/font1.bmp\tsprites/f.tga\t32\t28\t0123456789abcdef\n"
        "d.bmp\tsprites/d.tga\t0\t28\t0123456789abcdef\n"
        "e.bmp\tsprites/e.tga\t32\t481\t0123456789abcdef\n"
        "f.bmp\tsprites/f.gif\t32\t28\t0123456789abcdef\n"
        "g:x\tsprites/g.tga\t1\t1\t0123456789abcdef\n"
        "h.bmp\tsprites/h.tga\t1\t1\t0123456789abcdef\n"
        "H.BMP\tsprites/h2.tga\t1\t1\t0123456789abcdef\n"
        "i.bmp\tsprites/i.png\t640\t479\tffffffffffffffff");
    // Twelve lines carry data. The invalid name g:x gives no entry, and H.BMP falls on the entry
    // of h.bmp, which leaves ten.
    ASSERT_EQ(p.entries.size(), 10u);
    const sprite_entry* e = sprite_find(p.entries, "buero/bilanz_gross.bmp");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->valid);
    EXPECT_EQ(e->image, "sprites/bilanz.tga");
    EXPECT_EQ(e->width, 32u);
    EXPECT_EQ(e->height, 28u);
    EXPECT_EQ(e->hash, 0x0123456789abcdefull);
    // This line has no newline after it, so its entry exists only because finish() closes the last
    // line.
    EXPECT_TRUE(sprite_find(p.entries, "i.bmp")->valid);
    // Refused lines keep their names in the table, without the valid flag.
    for (const char* n : {"a.bmp", "b.bmp", "c.bmp", "fonts/font1.bmp", "d.bmp", "e.bmp", "f.bmp", "h.bmp"}) {
        ASSERT_NE(sprite_find(p.entries, n), nullptr) << n;
        // h.bmp is among them although its own line is correct: the later H.BMP normalizes to the
        // same name and takes its valid flag away.
        EXPECT_FALSE(sprite_find(p.entries, n)->valid) << n;
    }
    EXPECT_EQ(p.valid_count(), 2u);
    // Messages come in the order of the lines. A refused line logs its normalized name but no
    // image path, and an invalid name is not logged at all, since there is no normalized form to
    // show.
    EXPECT_EQ(lines(p),
              "sprite-manifest-rejected original=a.bmp replacement=\n"
              "sprite-manifest-rejected original=b.bmp replacement=\n"
              "sprite-manifest-rejected original=c.bmp replacement=\n"
              "sprite-manifest-rejected original=fonts/font1.bmp replacement=\n"
              "sprite-manifest-rejected original=d.bmp replacement=\n"
              "sprite-manifest-rejected original=e.bmp replacement=\n"
              "sprite-manifest-rejected original=f.bmp replacement=\n"
              "sprite-manifest-invalid-name original= replacement=\n"
              "sprite-manifest-duplicate original=h.bmp replacement=\n");
}

TEST(SpriteManifest, OverlongLinesNulBytesAndRoot) {
    // CRs at the end of a line are dropped however many there are, but 2000 blanks make the line
    // too long and a NUL byte spoils it. The last line proves that reading picks up again after
    // each refused one.
    sprite_manifest_parser p = parsed("ok.bmp" + good + std::string(5000, '\r') + "\n" + "long.bmp" + good +
                                      std::string(2000, ' ') + "\n" + "nul.bmp" + good + std::string(1, '\0') +
                                      "\n" + "after.bmp" + good + "\n");
    EXPECT_TRUE(sprite_find(p.entries, "ok.bmp")->valid);
    EXPECT_FALSE(sprite_find(p.entries, "long.bmp")->valid);
    EXPECT_FALSE(sprite_find(p.entries, "nul.bmp")->valid);
    EXPECT_TRUE(sprite_find(p.entries, "after.bmp")->valid);

    // Bytes other than CR beyond the 1023rd make the line too long, CRs among them too.
    const std::string spaced = "s.bmp" + good;
    // The name and `good` make 42 bytes, so 981 CRs fill the first line to 1023 bytes. In the
    // second line the x is byte 1024, and the CRs before it no longer stand at the end, so they
    // count.
    p = parsed(spaced + std::string(1023 - spaced.size(), '\r') + "\n" + "t.bmp" + good +
               std::string(1023 - spaced.size(), '\r') + "x\n");
    EXPECT_TRUE(p.entries.at(0).valid);
    EXPECT_FALSE(p.entries.at(1).valid);

    // Root + image path must stay below 260 bytes.
    const std::string path = "sprites/" + std::string(60, 'a') + ".tga";
    // The path has 72 bytes. A root of 187 gives 259 in total and passes, and a root of 188 gives
    // 260 and is refused.
    EXPECT_TRUE(parsed("a.bmp\t" + path + "\t1\t1\t0123456789abcdef", 259 - path.size()).entries[0].valid);
    EXPECT_FALSE(parsed("a.bmp\t" + path + "\t1\t1\t0123456789abcdef", 260 - path.size()).entries[0].valid);
}

TEST(SpriteManifest, DuplicatesVoidTheName) {
    // "./A.BMP" normalizes to a.bmp. Neither of the two lines wins: the first entry stays in the
    // table but loses its valid flag, and the second adds nothing.
    const sprite_manifest_parser p = parsed("a.bmp" + good + "\nb.bmp" + good + "\n./A.BMP" + good + "\n");
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_FALSE(sprite_find(p.entries, "a.bmp")->valid);
    EXPECT_TRUE(sprite_find(p.entries, "b.bmp")->valid);
    EXPECT_EQ(lines(p), "sprite-manifest-duplicate original=a.bmp replacement=\n");
}

TEST(SpriteManifest, TableLimitVoidsTheManifest) {
    std::string text;
    for (int i = 0; i < 1024; ++i) text += "s" + std::to_string(i) + ".bmp" + good + "\n";
    sprite_manifest_parser full = parsed(text);
    EXPECT_EQ(full.entries.size(), 1024u);
    // A table filled to exactly 1024 names is still complete and logs nothing.
    EXPECT_FALSE(full.stopped());
    EXPECT_EQ(lines(full), "");
    // A comment, an invalid name and a duplicate of the 1024 take no entry; the 1025th name does.
    sprite_manifest_parser more = parsed(text + "# x\ns0.bmp" + good + "\ns1024.bmp" + good + "\nlater.bmp" + good);
    EXPECT_TRUE(more.voided());
    // Going over the limit discards the 1024 entries already read, not just the extra one.
    // Messages logged before that point remain.
    EXPECT_TRUE(more.entries.empty());
    EXPECT_EQ(more.valid_count(), 0u);
    EXPECT_EQ(lines(more),
              "sprite-manifest-duplicate original=s0.bmp replacement=\n"
              "sprite-manifest-limit-or-read-error original= replacement=\n");

    sprite_manifest_parser broken(40);
    broken.feed("a.bmp" + good + "\n");
    // A read error drops even the entries that were read correctly, because a manifest cut short
    // could miss a later duplicate that voids one of them. It shares its log line with the table
    // limit.
    broken.read_error();
    EXPECT_TRUE(broken.entries.empty());
    EXPECT_EQ(lines(broken), "sprite-manifest-limit-or-read-error original= replacement=\n");
}

TEST(SpriteManifest, SharedBoundsStopTheReading) {
    std::string text = "a.bmp" + good + "\n";
    for (int i = 0; i < 200; ++i) text += "r" + std::to_string(i) + ".bmp\tbad\n";
    text += "z.bmp" + good + "\n";
    sprite_manifest_parser p = parsed(text);
    EXPECT_TRUE(p.stopped());
    // Too many refused lines end the reading but do not void the manifest: a.bmp, read before the
    // stop, stays valid, and z.bmp is never reached.
    EXPECT_FALSE(p.voided());
    EXPECT_TRUE(sprite_find(p.entries, "a.bmp")->valid);
    EXPECT_EQ(sprite_find(p.entries, "z.bmp"), nullptr);
    EXPECT_EQ(p.events.size(), manifest_refusal_limit);
    EXPECT_EQ(p.log_lines().back(), "sprite-manifest-stopped reason=too-many-refused-lines line=65 rejected=64\n");

    // Comment lines past 4 MiB: the reading stops at the size limit, whatever is fed.
    sprite_manifest_parser big(40);
    // The piece holds no newline, so six of them form one comment line of 6 MiB. The limit must
    // therefore count the bytes fed, not finished lines.
    const std::string comments(1 << 20, '#');
    for (int i = 0; i < 6; ++i) big.feed(comments);
    big.feed("late.bmp" + good + "\n");
    big.finish();
    EXPECT_TRUE(big.stopped());
    EXPECT_TRUE(big.entries.empty());
    // The stop flag is also set by too many refused lines, so the reason in the log tells which
    // limit was hit.
    EXPECT_NE(lines(big).find("reason=size-limit"), std::string::npos);
}

TEST(SpriteManifest, PiecesReadAsTheWhole) {
    const std::string text = "a.bmp" + good + "\r\n" + "long.bmp" + good + std::string(3000, 'x') +
                             "\nb.bmp\tsprites/b.png\t7\t7\tFFFFFFFFFFFFFFFF\r\r\r";
    const sprite_manifest_parser whole = parsed(text);
    // The steps cut the text inside fields, between CR and LF, and just at and above the line
    // limit of 1023 bytes. The parser has to carry an unfinished line, its length and its pending
    // CRs from one feed to the next.
    for (std::size_t step : {1u, 2u, 7u, 1023u, 1024u}) {
        sprite_manifest_parser p(40);
        for (std::size_t i = 0; i < text.size(); i += step) p.feed(text.substr(i, step));
        p.finish();
        ASSERT_EQ(p.entries.size(), whole.entries.size()) << step;
        for (std::size_t i = 0; i < p.entries.size(); ++i) {
            EXPECT_EQ(p.entries[i].name, whole.entries[i].name);
            EXPECT_EQ(p.entries[i].valid, whole.entries[i].valid) << p.entries[i].name << " step " << step;
        }
        EXPECT_EQ(lines(p), lines(whole));
    }
    // Fixes the result of the whole text as well, since two equally wrong readings would agree in
    // the loop above. a.bmp and b.bmp are valid, and the overlong line is not.
    EXPECT_EQ(whole.valid_count(), 2u);
}

TEST(SpriteImage, TgaExactlyAsRequired) {
    const std::vector<std::uint8_t> file = tga(51, 45);
    {
        hd_memory_source source(file);
        // Starts as non-null so that the check below proves a successful read resets it to null.
        const char* reason = "x";
        std::uint32_t* px = read_sprite_image(source, "sprites/a.tga", 51, 45, &reason);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(reason, nullptr);
        EXPECT_EQ(std::memcmp(px, file.data() + 18, 51 * 45 * 4), 0);
        // The pixels belong to the caller and are released with free(), not delete.
        std::free(px);
    }
    struct Case {
        const char* what;
        std::size_t at;  // byte changed, or SIZE_MAX for the length
        int value;
    };
    // Each case changes one byte or the length of a file that is otherwise correct, so each
    // refusal has a single cause. Byte 5 must be zero even though byte 1 says there is no colour
    // map, and byte 11 is the high half of the y origin. Value 0x08 keeps the alpha bits but
    // clears the top-down flag.
    const Case cases[] = {{"id length", 0, 1},    {"colour map", 1, 1},   {"type RLE", 2, 10},
                          {"map spec", 5, 1},     {"x origin", 8, 1},     {"y origin", 11, 1},
                          {"width", 12, 52},      {"height", 14, 44},     {"24 bits", 16, 24},
                          {"bottom-up", 17, 0x08}, {"one byte more", SIZE_MAX, 1}, {"one byte less", SIZE_MAX, -1}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> broken = file;
        if (c.at == SIZE_MAX) {
            if (c.value > 0) broken.push_back(0);
            else broken.pop_back();
        } else {
            broken[c.at] = static_cast<std::uint8_t>(c.value);
        }
        hd_memory_source source(broken);
        const char* reason = nullptr;
        EXPECT_EQ(read_sprite_image(source, "sprites/a.tga", 51, 45, &reason), nullptr) << c.what;
        // A refused TGA gives no reason text. The PNG refusals below do.
        EXPECT_EQ(reason, nullptr) << c.what;
    }
}

TEST(SpriteImage, HugeHeadersAreRefusedWithoutTheirPicture) {
    // A TGA header of 30,000 x 30,000 whose file is as long as it claims.
    ClaimedSource t;
    t.head = tga(0, 0);
    t.head[12] = 30000 & 0xFF, t.head[13] = 30000 >> 8, t.head[14] = 30000 & 0xFF, t.head[15] = 30000 >> 8;
    // The ull keeps the product in 64 bits: the length is 3,600,000,018 bytes, too much for a
    // 32-bit int.
    t.claimed = 18 + 30000ull * 30000 * 4;
    EXPECT_EQ(read_sprite_image(t, "sprites/a.tga", 67, 93, nullptr), nullptr);
    // The required size of 67 x 93 allows a file of exactly 24,942 bytes, so the claimed length
    // alone refuses it, before the header is read.
    EXPECT_EQ(t.read_bytes, 0u);
    // The same header with the length the entry's size expects.
    t.claimed = 18 + 67 * 93 * 4;
    EXPECT_EQ(read_sprite_image(t, "sprites/a.tga", 67, 93, nullptr), nullptr);
    // Now the length fits and only the header can give the file away. Nothing was read in the
    // first call, so this total covers the second alone and allows no more than the header.
    EXPECT_LE(t.read_bytes, 18u);

    // A PNG whose IHDR says 30,000 x 30,000.
    std::vector<std::uint8_t> png = testworld::pngFile(std::vector<std::uint32_t>(4, 0xFF102030u), 2, 2);
    // Width and height are big-endian at bytes 16 to 23 of a PNG, after the signature and the IHDR
    // chunk's length and type. The chunk's checksum is not renewed, and the refusal expected is
    // still the one for the dimensions.
    png[16] = 0, png[17] = 0, png[18] = 30000 >> 8, png[19] = 30000 & 0xFF;
    png[20] = 0, png[21] = 0, png[22] = 30000 >> 8, png[23] = 30000 & 0xFF;
    hd_memory_source source(png);
    const char* reason = nullptr;
    EXPECT_EQ(read_sprite_image(source, "sprites/a.png", 67, 93, &reason), nullptr);
    ASSERT_NE(reason, nullptr);
    EXPECT_STREQ(reason, "png-dimensions");
}

TEST(SpriteImage, PngKeepsAlpha) {
    // The values are ARGB with colours not multiplied by alpha, so 0x80102030 must come back as it
    // is. A fully transparent pixel is the exception: its colour is cleared and 0x00FFFFFF becomes
    // 0.
    const std::vector<std::uint32_t> px = {0x80102030u, 0x00FFFFFFu, 0xFF000000u, 0x01020304u};
    const std::vector<std::uint8_t> png = testworld::pngFile(px, 2, 2);
    hd_memory_source source(png);
    const char* reason = nullptr;
    std::uint32_t* out = read_sprite_image(source, "sprites/a.png", 2, 2, &reason);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 0x80102030u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0xFF000000u);
    EXPECT_EQ(out[3], 0x01020304u);
    std::free(out);
    // A fresh source, so that the second read does not depend on where the first one stopped.
    hd_memory_source again(png);
    EXPECT_EQ(read_sprite_image(again, "sprites/a.png", 3, 2, &reason), nullptr);
    EXPECT_STREQ(reason, "png-dimensions");
}
