// The background manifest: safe relative paths, name normalisation and the line rules.
#include "shim/assets/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Joins the event lines in the order they were reported, so one comparison checks kind, fields,
// order and number. Each line brings its own line end.
std::string events(const manifest_parser& p) {
    std::string out;
    for (const asset_event& e : p.events) out += asset_event_line(e);
    return out;
}

// Reserves the full length up front, as some callers build texts of several MiB.
std::string repeated(const std::string& line, std::size_t n) {
    std::string out;
    out.reserve(line.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += line;
    return out;
}

// Feeds the text in one piece. finish is needed for a last line without a line end, which is still
// pending after feed. root is the length of the directory the paths are appended to; at 20 it
// leaves room for the longest allowed path, 239 bytes.
manifest_parser parsed(const std::string& text, std::size_t root = 20) {
    manifest_parser p(root);
    p.feed(text);
    p.finish();
    return p;
}

}  // namespace

TEST(Manifest, SafeRelativePaths) {
    struct Case {
        const char* path;
        int safe;
    };
    // Windows device names are refused in any path part, in either case and with any extension
    // (prn.a.b), while names that merely resemble them pass: console, com1x, com0, lpt10. Control
    // characters and bytes outside ASCII are refused as well.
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
    // 239 bytes is the longest path allowed, whatever the root.
    EXPECT_EQ(safe_relative_path(std::string(239, 'a')), 1);
    EXPECT_EQ(safe_relative_path(std::string(240, 'a')), 0);
}

TEST(Manifest, NameNormalisation) {
    struct Case {
        std::string name;
        bool ok;
        std::string normal;
    };
    // Each leading "./" or ".\" goes, backslashes become slashes and only ASCII letters are
    // lowered. A leading ".." stays in a name, though a replacement path may not have one. The
    // length counts after stripping: "./" plus 239 letters passes, 240 letters alone do not. The
    // literals are split after \x9f because the hex escape would otherwise take in the E that
    // follows.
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
        // What out holds after a refusal is left open; only accepted names are compared.
        if (c.ok) {
            EXPECT_EQ(out, c.normal) << c.name;
        }
    }
}

TEST(Manifest, LinesGiveEntriesOrTheirOutcome) {
    // Kader.tga is refused four times before its good line, which shows that a refused line does
    // not claim its name. For bilder/hauptm.bmp the first accepted line wins and the later one is
    // reported as a duplicate.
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
    ASSERT_EQ(p.entries.size(), 2u);
    EXPECT_EQ(p.entries[0].name, "bilder/hauptm.bmp");
    EXPECT_EQ(p.entries[0].replacement, "backgrounds/hauptm.bmp");
    EXPECT_EQ(p.entries[1].name, "kader.tga");
    EXPECT_EQ(p.entries[1].replacement, "backgrounds/kader.png");
    // Comments and blank lines leave no event. A line without exactly one tab is reported with
    // empty fields, a rejected one with its name as written, not normalised.
    EXPECT_EQ(events(p),
              "asset-manifest-duplicate original=bilder/hauptm.bmp replacement=backgrounds/other.bmp\n"
              "asset-manifest-invalid original= replacement=\n"
              "asset-manifest-invalid original= replacement=\n"
              "asset-manifest-rejected original= replacement=backgrounds/empty-name.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=..\\x.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=backgrounds/con.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=c:/x.bmp\n"
              "asset-manifest-rejected original=Kader.tga replacement=a//b.bmp\n");
    EXPECT_EQ(manifest_find(p.entries, "kader.tga"), &p.entries[1]);
    EXPECT_EQ(manifest_find(p.entries, "Kader.tga"), nullptr);  // callers normalise first

    // A byte-order mark is skipped on the first line only.
    manifest_parser second = parsed("a\tb.bmp\n\xEF\xBB\xBF" "c\td.bmp\n");
    // On the second line the three bytes of the mark are ordinary name bytes, so the entry is not
    // found under "c".
    ASSERT_EQ(second.entries.size(), 2u);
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
    // Four lines: 510 bytes are read and rejected for the name, 511 are too long, "next" is
    // accepted, and the last has 510 bytes again, because carriage returns at its end do not count
    // even without a line feed.
    manifest_parser p = parsed(ok + "\r\n" + ok + "x\r\nnext\tb.bmp\n" + ok + "\r\r\r\r");
    EXPECT_EQ(events(p), rejected + "asset-manifest-line-too-long original= replacement=\n" + rejected);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].name, "next");
    manifest_parser q = parsed(std::string(600, 'x') + "\na\tb.bmp\n");
    // One event for the whole 600 bytes: the skipped rest is not taken for a line of its own.
    EXPECT_EQ(events(q), "asset-manifest-line-too-long original= replacement=\n");
    EXPECT_EQ(q.entries.size(), 1u);

    // root length + path length must stay below 260.
    const std::string path = std::string(200, 'p');
    // 59 + 200 = 259 is still below 260; with a root of 60 the same path reaches 260 and is
    // rejected.
    manifest_parser r = parsed("a\t" + path + "\n", 59);
    EXPECT_EQ(r.entries.size(), 1u);
    manifest_parser s = parsed("a\t" + path + "\n", 60);
    EXPECT_EQ(events(s), "asset-manifest-rejected original=a replacement=" + path + "\n");

}

TEST(Manifest, TheSplitOfTheBytesDoesNotMatter) {
    // Holds what a split could damage: a byte-order mark, CR LF pairs, an overlong line, and 505
    // bytes followed by 40 carriage returns, which pass 510 only if those are counted.
    std::string text = "\xEF\xBB\xBF" "a\tb.bmp\r\n" + std::string(700, 'z') + "\r\n" + std::string(505, 'q') +
                       std::string(40, '\r') + "\nB\tc.bmp\r\nA\td.bmp\n#x\nbad\n";
    manifest_parser whole = parsed(text);
    // Steps of 1 and 2 cut through the mark and the line ends; 511 is one byte more than the
    // longest line allowed.
    for (std::size_t step : {1u, 2u, 7u, 511u}) {
        manifest_parser p(20);
        for (std::size_t i = 0; i < text.size(); i += step) p.feed(std::string_view(text).substr(i, step));
        p.finish();
        EXPECT_EQ(events(p), events(whole)) << step;
        ASSERT_EQ(p.entries.size(), whole.entries.size()) << step;
    }
    // Makes sure the text yields entries at all (a and b; A repeats a), so the comparison is not
    // between two empty results.
    EXPECT_EQ(whole.entries.size(), 2u);
}

// Whatever the file holds, the reading ends within its bounds and says so in one line: at
// the first line a full table cannot take, at the 64th refused line, or after 4 MiB.
TEST(Manifest, ReadingStopsWithinItsBounds) {
    // Numbers the lines so that the names differ: lines(2, "t", "x.bmp") gives t0 and t1. With
    // "#comment-" as the first part it makes comment lines.
    const auto lines = [](unsigned n, const std::string& first, const std::string& second) {
        std::string out;
        for (unsigned i = 0; i < n; ++i) out += first + std::to_string(i) + "\t" + second + "\n";
        return out;
    };
    const std::string good512 = lines(512, "t", "x.bmp");
    const std::string refused = lines(1, "Kader.tga", "..\\x.bmp");  // one refused line
    const std::string refused63 = repeated(refused, 63);
    struct Case {
        const char* what;
        std::string text;
        std::size_t entries;
        std::size_t events;  // individual lines, besides the stop line
        const char* stop;    // the stop line, "" when the reading did not stop
    } cases[] = {
        {"a full table and nothing more", "# pack\n" + good512 + "\n# end\n", 512, 0, ""},
        {"a full table and more lines", good512 + "\n#c\n" + lines(100000, "u", "y.bmp"), 512, 0,
         "asset-manifest-stopped reason=table-full line=515 rejected=0\n"},
        {"a full table and a duplicate", good512 + "t0\ty.bmp\n", 512, 0,
         "asset-manifest-stopped reason=table-full line=513 rejected=0\n"},
        {"63 refused lines and good ones", refused63 + lines(3, "g", "x.bmp"), 3, 63, ""},
        {"1,000,000 refused lines", lines(1000000, "bilder/x", "..\\x.bmp"), 0, 64,
         "asset-manifest-stopped reason=too-many-refused-lines line=64 rejected=64\n"},
        {"refused lines of every kind", refused63 + "no tab\nlast\tx.bmp\n", 0, 64,
         "asset-manifest-stopped reason=too-many-refused-lines line=64 rejected=64\n"},
        {"duplicates", "a\tx.bmp\n" + repeated("a\tx.bmp\n", 20000), 1, 64,
         "asset-manifest-stopped reason=too-many-refused-lines line=65 rejected=64\n"},
        {"overlong lines", repeated(std::string(600, 'x') + "\n", 100), 0, 64,
         "asset-manifest-stopped reason=too-many-refused-lines line=64 rejected=64\n"},
        {"5 MiB of comments", "a\tx.bmp\n" + lines(5 * 1024 * 1024 / 16, "#comment-", "pad") + "b\tx.bmp\n", 1, 0,
         nullptr},
        {"one line of 5 MiB", std::string(5u << 20, 'y'), 0, 1,
         "asset-manifest-stopped reason=size-limit line=1 rejected=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The stop comes as early as the bytes say, however they arrive.
        for (std::size_t step : {std::size_t{4096}, c.text.size()}) {
            manifest_parser p(20);
            std::size_t fed = 0;
            // Feeding ends once the parser has stopped, so fed tells how much it took before that.
            // substr shortens the last piece by itself.
            for (; fed < c.text.size() && !p.stopped(); fed += step) p.feed(std::string_view(c.text).substr(fed, step));
            p.finish();
            EXPECT_EQ(p.entries.size(), c.entries);
            EXPECT_EQ(p.events.size(), c.events);
            const std::string stop = p.bounds.stop_line("asset-");
            // A null stop marks the case whose stopping line depends on the byte count; there only
            // the reason is checked.
            if (c.stop) {
                EXPECT_EQ(stop, c.stop);
            } else {
                EXPECT_NE(stop.find("reason=size-limit"), std::string::npos) << stop;
            }
            // fed grows by whole steps and includes the piece in which the stop came, hence the
            // allowance of one step.
            EXPECT_LE(fed, manifest_byte_limit + step);
        }
    }
    // 4 MiB exactly are read to their end.
    std::string exact = repeated("#" + std::string(98, '-') + "\n", manifest_byte_limit / 100 - 1);
    // The entry stands almost at the end, so it is found only if the reading gets that far.
    exact += "a\tx.bmp\n";
    // Fills up to the limit; the 2 stands for the "#" and the line end. With 4,194,304 bytes there
    // are 41,942 lines of 100 bytes and 8 for the entry, which leaves 96: "#", 94 dashes and the
    // line end.
    exact += "#" + std::string(manifest_byte_limit - exact.size() - 2, '-') + "\n";
    ASSERT_EQ(exact.size(), manifest_byte_limit);
    manifest_parser p = parsed(exact);
    // Reaching the limit is not passing it: a file of exactly this size must not be reported as
    // cut off.
    EXPECT_FALSE(p.stopped());
    EXPECT_EQ(p.entries.size(), 1u);
    EXPECT_TRUE(p.events.empty());
}
