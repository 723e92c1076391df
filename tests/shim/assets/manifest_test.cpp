// The background manifest: safe relative paths, name normalisation and the line rules.
#include "shim/assets/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins the events in the order they were recorded. asset_event_line supplies the line end itself,
// so nothing is added between them.
std::string events(const manifest_parser& p) {
    std::string out;
    for (const asset_event& e : p.events) out += asset_event_line(e);
    return out;
}

// The second argument is the length of the root path. With 20, the longest safe path of 239 bytes
// gives 259, still below 260, so the root does not disturb tests of other rules. finish is needed
// for a last line that has no line end.
manifest_parser parsed(const std::string& text, std::size_t root = 20) {
    manifest_parser p(root);
    p.feed(text);
    p.finish();
    return p;
}

}  // namespace

// Device names are matched without regard to case and up to the first dot of a path part, so
// prn.a.b and x/COM9.bmp are refused. The whole stem has to match: console, com1x, com0 and lpt10
// pass.
TEST(Manifest, SafeRelativePaths) {
    struct Case {
        const char* path;
        int safe;
    };
    const Case cases[] = {
        {"backgrounds/hd100-a-027c484a078bd696-v1.bmp", 1},
        {"backgrounds\\Training__BgTrailang-v3.bmp", 1},
        {"a b/c.d.e", 1},
        {"console.bmp", 1},
        {"com1x.bmp", 1},
        {"com0.bmp", 1},
        {"lpt10", 1},
        {"x/.hidden", 1},
        {"..\\x.bmp", 0},
        {"backgrounds/con.bmp", 0},
        {"c:/x.bmp", 0},
        {"a//b.bmp", 0},
        {"", 0},
        {"/x.bmp", 0},
        {"\\x.bmp", 0},
        {"a/./b.bmp", 0},
        {"a/", 0},
        {"a/b.", 0},
        {"a/b ", 0},
        {"NUL", 0},
        {"Aux.txt", 0},
        {"x/COM9.bmp", 0},
        {"lpt1", 0},
        {"prn.a.b", 0},
        {"a*.bmp", 0},
        {"a?.bmp", 0},
        {"a\"b", 0},
        {"a<b", 0},
        {"a>b", 0},
        {"a|b", 0},
        {"a\tb", 0},
        {"a\x7f", 0},
        {"\xc3\xa4.bmp", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(safe_relative_path(c.path), c.safe) << c.path;
    // The longest path allowed is 239 bytes; 240 is one too many.
    EXPECT_EQ(safe_relative_path(std::string(239, 'a')), 1);
    EXPECT_EQ(safe_relative_path(std::string(240, 'a')), 0);
}

// Leading ./ steps are dropped however often they repeat, backslashes become slashes and ASCII
// letters become lower case, while UTF-8 bytes stay as they are. A leading ../ is kept, since path
// safety is a separate check. The length counts after the ./ is gone: 241 bytes in, 239 out is
// accepted.
TEST(Manifest, NameNormalisation) {
    struct Case {
        std::string name;
        bool ok;
        std::string normal;
    };
    const Case cases[] = {
        {"./Bilder\\Hauptm.BMP", true, "bilder/hauptm.bmp"},
        {".\\./.\\X", true, "x"},
        {"..\\X", true, "../x"},
        {"Gr\xc3\xb6\xc3\x9f" "E.TGA", true, "gr\xc3\xb6\xc3\x9f" "e.tga"},
        {"./", false, ""},
        {"", false, ""},
        {"a\x1f", false, ""},
        {"a\x7f", false, ""},
        {"./" + std::string(239, 'A'), true, std::string(239, 'a')},
        {std::string(240, 'a'), false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(normalize_background_name(c.name, out), c.ok) << c.name;
        // The output is compared on success only, as a refusal promises nothing about it.
        if (c.ok) {
            EXPECT_EQ(out, c.normal) << c.name;
        }
    }
}

TEST(Manifest, LinesGiveEntriesOrTheirOutcome) {
    // Comments and blank lines pass silently. The second Bilder line equals the first once
    // normalised, so the first stays and the second is a duplicate. Rejected lines do not occupy
    // their name, which is why the last Kader.tga line still gives an entry.
    const std::string text =
        "\xEF\xBB\xBF# comment after the byte-order mark\r\n"
        "\n"
        "./Bilder\\Hauptm.BMP\tbackgrounds/hauptm.bmp\r\n"
        "bilder/hauptm.bmp\tbackgrounds/other.bmp\n"
        "no tab here\n"
        "two\ttabs\there\n"
        "\tbackgrounds/empty-name.bmp\n"
        "Kader.tga\t..\\x.bmp\n"
        "Kader.tga\tbackgrounds/con.bmp\n"
        "Kader.tga\tc:/x.bmp\n"
        "Kader.tga\ta//b.bmp\n"
        "Kader.tga\tbackgrounds/kader.png";  // no line end at the end of the file
    manifest_parser p = parsed(text);
    // Stops here on a wrong count, because the lines below index both entries.
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].name, "bilder/hauptm.bmp");
    EXPECT_EQ(p.entries[0].replacement, "backgrounds/hauptm.bmp");
    EXPECT_EQ(p.entries[1].name, "kader.tga");
    EXPECT_EQ(p.entries[1].replacement, "backgrounds/kader.png");
    // A line with the wrong number of tabs is invalid and reports empty fields; a line that splits
    // properly but breaks a rule is rejected and reports its name as written, not normalised.
    EXPECT_EQ(events(p),
              "asset-manifest-duplicate original=bilder/hauptm.bmp replacement=backgrounds/other.bmp\n"
              "asset-manifest-invalid original= replacement=\n"
              "asset-manifest-invalid original= replacement=\n"
              "asset-manifest-rejected original= replacement=backgrounds/empty-name.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=..\\x.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=backgrounds/con.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=c:/x.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=a//b.bmp\n");
    // The result points into the entries and is no copy, so it holds as long as the list is not
    // changed.
    EXPECT_EQ(manifest_find(p.entries, "kader.tga"), &p.entries[1]);
    EXPECT_EQ(manifest_find(p.entries, "Kader.tga"), nullptr);  // callers normalise first

    // A byte-order mark is skipped on the first line only.
    manifest_parser second = parsed("a\tb.bmp\n\xEF\xBB\xBF" "c\td.bmp\n");
    ASSERT_EQ(second.entries.size(), 2u);
    // On a later line the three bytes are ordinary name bytes and stay in the name.
    EXPECT_EQ(second.entries[1].name, "\xEF\xBB\xBF" "c");
}

TEST(Manifest, LineLengthRootLengthAndTableLimits) {
    // 510 bytes before the line end are allowed (with LF or CR LF), 511 are not; the rest
    // of a long line is skipped, and the next line is read normally.
    const std::string name(510 - 1 - 10, 'n');
    const std::string ok = name + "\tabcdef.bmp";  // 510 bytes
    ASSERT_EQ(ok.size(), 510u);
    // (Its 499-byte name is too long for a name: a line read in full is rejected, not cut.)
    const std::string rejected = "asset-manifest-rejected original=" + name + " replacement=abcdef.bmp\n";
    // Four lines: 510 bytes are read and rejected, 511 are too long, next becomes an entry, and
    // the last is again 510 because the carriage returns at its end do not count.
    manifest_parser p = parsed(ok + "\r\n" + ok + "x\r\nnext\tb.bmp\n" + ok + "\r\r\r\r");
    EXPECT_EQ(events(p), rejected + "asset-manifest-line-too-long original= replacement=\n" + rejected);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].name, "next");
    // The line has no tab either, but its length is judged first, so it gives one event and not
    // two.
    manifest_parser q = parsed(std::string(600, 'x') + "\na\tb.bmp\n");
    EXPECT_EQ(events(q), "asset-manifest-line-too-long original= replacement=\n");
    EXPECT_EQ(q.entries.size(), 1u);

    // root length + path length must stay below 260.
    const std::string path = std::string(200, 'p');
    // 59 + 200 = 259 is accepted; one more byte of root below makes 260 and is refused.
    manifest_parser r = parsed("a\t" + path + "\n", 59);
    EXPECT_EQ(r.entries.size(), 1u);
    manifest_parser s = parsed("a\t" + path + "\n", 60);
    EXPECT_EQ(events(s), "asset-manifest-rejected original=a replacement=" + path + "\n");

    std::string many;
    for (int i = 0; i < 513; ++i) many += "t" + std::to_string(i) + "\tx.bmp\n";
    // t0 to t511 fill the 512 places and t512 finds none. The repeated t0 is rejected, not
    // reported as a duplicate, so a full table is noticed before a known name.
    manifest_parser t = parsed(many + "t0\ty.bmp\n");
    EXPECT_EQ(t.entries.size(), 512u);
    EXPECT_EQ(events(t), "asset-manifest-rejected original=t512 replacement=x.bmp\n"
                         "asset-manifest-rejected original=t0 replacement=y.bmp\n");
}

TEST(Manifest, TheSplitOfTheBytesDoesNotMatter) {
    // Holds what a cut can disturb: the byte-order mark, CR LF pairs, a line to be skipped, and a
    // line that passes 510 bytes through its carriage returns alone.
    std::string text = "\xEF\xBB\xBF" "a\tb.bmp\r\n" + std::string(700, 'z') + "\r\n" + std::string(505, 'q') +
                       std::string(40, '\r') + "\nB\tc.bmp\r\nA\td.bmp\n#x\nbad\n";
    manifest_parser whole = parsed(text);
    // Steps of 1 and 2 cut through the byte-order mark; 511 is one byte over the line limit.
    for (std::size_t step : {1u, 2u, 7u, 511u}) {
        manifest_parser p(20);
        for (std::size_t i = 0; i < text.size(); i += step) p.feed(std::string_view(text).substr(i, step));
        p.finish();
        EXPECT_EQ(events(p), events(whole)) << step;
        ASSERT_EQ(p.entries.size(), whole.entries.size()) << step;
    }
    // The entries are a and b: the later A is a duplicate once normalised.
    EXPECT_EQ(whole.entries.size(), 2u);
}
