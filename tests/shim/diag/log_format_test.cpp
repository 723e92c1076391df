/*
 * Checks the text and the arithmetic behind the runtime log, the crash notes and the detail log on
 * fixed inputs, without touching a file. A runtime message first goes through diag_message_text,
 * which replaces control bytes, cuts the text and sets a flag; diag_format_line then takes both
 * and adds the prefix and, if flagged, the truncation mark. Other tests cover the decisions around
 * writing: when to rotate, flush, copy a failure line or stop at the cap. The tests share only a
 * constant time, so their order does not matter.
 */
#include "shim/diag/log_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// Month, day, minute, second and milliseconds are all narrower than their columns, so missing zero
// padding would show: 45 ms must print as .045.
const utc_time noon{2026, 3, 7, 12, 4, 9, 45};
}

TEST(LogFormat, RuntimeLineShape) {
    EXPECT_EQ(diag_format_line(noon, 4711, 12, "INFO", "native-load", "ENTER LoadLibrary R3REAL.dll", false),
              "2026-03-07T12:04:09.045Z pid=4711 tid=12 level=INFO stage=native-load ENTER LoadLibrary R3REAL.dll\r\n");
    // A null level and an empty stage both become "unknown", and the mark goes before the CR LF,
    // so the line still ends properly.
    EXPECT_EQ(diag_format_line(noon, 1, 2, nullptr, "", "x", true),
              "2026-03-07T12:04:09.045Z pid=1 tid=2 level=unknown stage=unknown x [truncated]\r\n");
}

TEST(LogFormat, LevelAndStageAreSanitisedAndCut) {
    struct row {
        const char* in;
        const char* out;
    };
    // Bytes are replaced one for one: the two bytes of a UTF-8 character become two underscores,
    // and 0x7f is replaced as well.
    const row rows[] = {
        {"WARN", "WARN"}, {"a=b c", "a_b_c"}, {"t\tab\x7f", "t_ab_"}, {"\xc3\xa4", "__"}, {"", "unknown"},
    };
    for (const row& r : rows) EXPECT_EQ(diag_sanitize_field(r.in, 96), r.out) << r.in;
    EXPECT_EQ(diag_sanitize_field(std::string(30, 'L').c_str(), diag_level_limit).size(), 24u);
    EXPECT_EQ(diag_sanitize_field(std::string(200, 'S').c_str(), diag_stage_limit).size(), 96u);
}

TEST(LogFormat, LongMessagesAreCutOnACharacterBoundary) {
    // 5000 bytes of two-byte characters after two ASCII bytes: the cut at 3199 bytes
    // falls inside a character, which is then left out.
    std::string message = "xy";
    while (message.size() < 5000) message += "\xc3\xa4";
    std::string formatted = message.substr(0, diag_message_limit);  // what a 3200-byte buffer holds
    bool truncated = false;
    // The full length is passed beside the cut text, since the text alone cannot show that
    // something is missing. Byte 3199 is the lead byte of the 1599th character; dropping it leaves
    // 3198.
    std::string text = diag_message_text(formatted, message.size(), truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(text.size(), 3198u);  // 2 + 1598 * 2
    EXPECT_EQ(text, message.substr(0, 3198));

    // Here the cut leaves two bytes of a sign, a lead and one continuation byte, so dropping just
    // the last byte would not be enough.
    std::string three = "ab";
    while (three.size() < 5000) three += "\xe2\x82\xac";  // euro sign, three bytes
    text = diag_message_text(three.substr(0, diag_message_limit), three.size(), truncated);
    EXPECT_EQ(text.size(), 2u + 1065u * 3u);  // 3197 bytes: the 1066th sign would need 3200
    EXPECT_EQ(text.back(), '\xac');

    // A message exactly as long as the limit is not a cut. The flag is still true from the call
    // before, so this also shows that it gets cleared.
    std::string exact(diag_message_limit, 'a');
    text = diag_message_text(exact, exact.size(), truncated);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(text.size(), 3199u);

    // A message that was not cut keeps its last byte even when that byte would begin a
    // multi-byte character (an ANSI "\xc4" from an adapter name or a registry value).
    for (std::string whole : {std::string("Treiber \xc4"), std::string(diag_message_limit - 1, 'a') + "\xe2"}) {
        // The second string is 3198 letters and a lead byte, 3199 in all: only the length argument
        // tells it from a message cut inside a character.
        text = diag_message_text(whole, whole.size(), truncated);
        EXPECT_FALSE(truncated);
        EXPECT_EQ(text, whole);
    }

    // Run again because the flag was overwritten above; the line below needs the cut text and its
    // flag together.
    std::string cut = diag_message_text(formatted, 5000, truncated);
    std::string line = diag_format_line(noon, 1, 1, "INFO", "s", cut, truncated);
    EXPECT_NE(line.find(" [truncated]\r\n"), std::string::npos);
    EXPECT_LE(line.size(), diag_line_limit);
}

TEST(LogFormat, ControlBytesInMessagesBecomeSpaces) {
    bool truncated;
    // Each control byte gives one space, so CR LF becomes two and the seven bytes stay seven.
    EXPECT_EQ(diag_message_text("a\r\nb\tc\x01", 7, truncated), "a  b c ");
}

TEST(LogFormat, RotationAtOneMebibyte) {
    EXPECT_FALSE(diag_needs_rotation(0, 4095));
    // Filling the file to exactly 1048576 bytes is still allowed; one byte more asks for rotation
    // first.
    EXPECT_FALSE(diag_needs_rotation(1048576 - 100, 100));
    EXPECT_TRUE(diag_needs_rotation(1048576 - 100, 101));
}

TEST(LogFormat, OnlyBurstLinesSkipTheirFlush) {
    struct Case {
        const char* level;
        const char* stage;
        bool flushes;
    };
    // Skipping the flush takes both INFO and a listed stage. The same stages at WARN or ERROR do
    // flush, and "module" must match whole, since "modules" and "module.x" flush too.
    const Case cases[] = {
        {"INFO", "DDRAW.CreateSurface", false},
        {"INFO", "modules.begin", false},
        {"INFO", "module", false},
        {"INFO", "modules.end", true},  // carries the whole map to disk
        {"ERROR", "DDRAW.CreateSurface", true},
        {"WARN", "module", true},
        {"ERROR", "modules.snapshot", true},
        {"INFO", "modules", true},
        {"INFO", "module.x", true},
        {"INFO", "session.begin", true},
        {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(diag_line_flushes(c.level, c.stage), c.flushes) << c.level << " " << c.stage;
}

TEST(LogFormat, ComponentNamesAndLabels) {
    // The longest accepted name has 48 characters and the last rejected one 49. Dots and
    // backslashes are refused because the name becomes part of a file name.
    for (const char* ok : {"r3hd-runtime", "A", "a_b-9", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuv"})
        EXPECT_TRUE(diag_valid_component(ok)) << ok;
    for (const char* bad : {"", "r3hd runtime", "r3hd.runtime", "..\\x", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw"})
        EXPECT_FALSE(diag_valid_component(bad)) << bad;
    // Labels are rewritten instead of refused: dots stay, blanks and tabs become underscores, and
    // long ones are cut to 79 characters.
    EXPECT_EQ(diag_component_label("renderer 1.0.11\tmatch"), "renderer_1.0.11_match");
    EXPECT_EQ(diag_component_label(std::string(100, 'x')).size(), 79u);
}

TEST(LogFormat, CrashNote) {
    char note[256];
    std::size_t n = diag_format_crash_note(note, sizeof note, {2026, 1, 2, 3, 4, 5, 6}, 4242, 17, 0xC0000005u,
                                           0x0040ABCDu, 0);
    // Built from the returned length, so the check does not rely on a terminator in the buffer.
    EXPECT_EQ(std::string(note, n),
              "2026-01-02T03:04:05.006Z level=WARN stage=exception.first-chance FIRST-CHANCE (not necessarily fatal) "
              "pid=4242 tid=17 code=0xc0000005 address=0x0040abcd flags=0x00000000\r\n");
    EXPECT_EQ(diag_format_crash_note(note, 40, noon, 1, 1, 0xC0000005u, 0, 0), 0u) << "does not fit: nothing";
    // Codes are matched one by one and not as a range: 0xC000008E is noted, its neighbour
    // 0xC000008F is not.
    for (std::uint32_t code : {0xC0000005u, 0xC0000006u, 0xC000001Du, 0xC000008Eu, 0xC0000094u, 0xC0000096u,
                               0xC00000FDu, 0xC0000374u, 0xC0000409u})
        EXPECT_TRUE(diag_noted_exception(code)) << std::hex << code;
    for (std::uint32_t code : {0x80000003u, 0x406D1388u, 0xE06D7363u, 0xC000008Fu, 0u})
        EXPECT_FALSE(diag_noted_exception(code)) << std::hex << code;
}

TEST(LogFormat, DetailLinesThatReportFailures) {
    struct row {
        const char* text;
        bool copied;
    };
    // A number after "error=" counts only if it is not zero, and the search goes on past a zero to
    // a later "error=5". With nothing after the equals sign there is no failure.
    const row rows[] = {
        {"LoadLibrary R3REAL.dll failed win32=126\n", true},
        {"export missing\n", true},
        {"manifest rejected\n", true},
        {"R3 HD 1.0.28.1 startup; attach=0 error=102 logical640x480\n", true},
        {"R3 HD 1.0.28.1 startup; attach=1 error=0 logical640x480\n", false},
        {"error=0 then error=5\n", true},
        {"ends with error=", false},
        {"startup call=sgl_Flip thread=9\n", false},
    };
    for (const row& r : rows) EXPECT_EQ(detail_reports_failure(r.text), r.copied) << r.text;
}

TEST(LogFormat, DetailLogCapCountsTheBytesReallyWritten) {
    EXPECT_EQ(detail_file_bytes("a\nb\n"), "a\r\nb\r\n");
    EXPECT_EQ(detail_file_bytes("no end"), "no end");
    EXPECT_EQ(detail_write_length(0, 100), 100u);
    // The result is the smaller of the length and the room left, so the last write may be partial,
    // and at the cap it is 0.
    EXPECT_EQ(detail_write_length(detail_log_limit - 10, 100), 10u);
    EXPECT_EQ(detail_write_length(detail_log_limit - 1, 2), 1u);
    EXPECT_EQ(detail_write_length(detail_log_limit, 1), 0u);
    // Lines of 99 characters and a line feed reach the file as 101 bytes: the cap must be
    // reached exactly and never passed.
    std::string bytes = detail_file_bytes(std::string(99, 'x') + "\n");
    // With the cap at 2097152 bytes, 20763 whole lines take 2097063; the next write is cut to 89
    // bytes and the one after returns 0, which ends the loop.
    std::uint64_t position = 0;
    while (std::size_t n = detail_write_length(position, bytes.size())) position += n;
    EXPECT_EQ(position, detail_log_limit);
}

TEST(LogFormat, InventoryListsTheFixedFiles) {
    // Adding or removing a name means changing this count and perhaps the last index; the names
    // between first and last are not checked here.
    EXPECT_EQ(diag_inventory_file_count, 21u);
    EXPECT_STREQ(diag_inventory_files[0], "rasenko3.exe");
    EXPECT_STREQ(diag_inventory_files[20], "R3HD-3D-Patch.txt");
}
