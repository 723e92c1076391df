/*
 * Reads the FXP patch script and applies its edits to byte buffers in memory. The script is
 * inflated from the proved release archive, cut into sections by marker, and each section is
 * parsed line by line into byte or text patches. A patch goes in only where the buffer holds
 * exactly the bytes its current state calls for, and the edits are made on a copy that replaces
 * the caller's buffer at the end. Event texts are first decoded from their chained XOR form and
 * encoded again afterwards. Whatever does not fit ends in the one mismatch message.
 */
#include "launcher/content/fxp_patch.h"

#include "builddata/build_data.h"
#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/readers.h"

#include <charconv>
#include <optional>

namespace launcher::fxp {
namespace {

[[noreturn]] void mismatch() { fail(kFxpMismatch); }

std::size_t number(std::string_view s) {
    std::size_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) mismatch();
    return v;
}

std::optional<Release> readRelease(std::string_view version) {
    const build_data::Table* t = build_data::table("fxp");
    const build_data::Row* row = t ? t->find(version) : nullptr;
    // Fields 1 to 8 are read below, so a shorter row counts as no release. A malformed number in a
    // complete row throws instead.
    if (!row || row->fields.size() < 9) return std::nullopt;
    Release r;
    r.version = fromUtf8(std::string(version));
    r.size = number(row->field(1));
    r.sha256 = std::string(row->field(2));
    r.scriptPos = number(row->field(3));
    r.compressed = number(row->field(4));
    r.scriptLength = number(row->field(5));
    r.exeLines = number(row->field(6));
    r.rchLines = number(row->field(7));
    r.saqLines = number(row->field(8));
    return r;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Two digits make one byte, in either letter case: "4A" gives 4 << 4 | 10 = 74. An empty text
// gives empty bytes, so callers that need content must check for it.
std::string hexField(std::string_view hex) {
    if (hex.size() % 2 != 0) mismatch();
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) mismatch();
        out[i] = static_cast<char>(hi << 4 | lo);
    }
    return out;
}

// The text after `marker` in `line` up to `end`; both must be there.
std::string_view field(std::string_view line, std::string_view marker, char end) {
    const std::size_t at = line.find(marker);
    if (at == std::string_view::npos) mismatch();
    const std::size_t from = at + marker.size();
    const std::size_t to = line.find(end, from);
    if (to == std::string_view::npos) mismatch();
    return line.substr(from, to - from);
}

template <typename F>
void forEachLine(std::string_view text, F&& f) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        // The break is needed for a last line without a newline: npos + 1 wraps to 0, nothing
        // would be removed and the loop would not end.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
}

}  // namespace

const Release& release(bool older) {
    // Both rows are read once, on the first successful call, and live as long as the program, so
    // the returned reference stays valid.
    static const std::optional<Release> current = readRelease("1.50");
    static const std::optional<Release> previous = readRelease("1.47.1");
    const std::optional<Release>& r = older ? previous : current;
    require(r.has_value(), kFxpMismatch);
    return *r;
}

// Maps a patch line's group letter to the option bits that switch it on. Flags 10 (2 + 8) activate
// L, S and E.
bool groupActive(char group, std::uint32_t flags) {
    switch (group) {
        case 'B': return (flags & 1) != 0;
        case 'L': return (flags & 2) != 0;
        case 'A': return (flags & 4) != 0;
        case 'S': return (flags & 8) != 0;
        case 'W': return (flags & 16) != 0;
        // Group E belongs to two options: it stays in while either S or W is set and goes out only
        // when both are clear.
        case 'E': return (flags & (8 | 16)) != 0;
        default: mismatch();
    }
}

std::string scriptFromArchive(std::string_view archive, const Release& r) {
    require(archive.size() == r.size && sha256Hex(archive.data(), archive.size()) == r.sha256, kFxpMismatch);
    // The position is tested first so that the unsigned subtraction cannot wrap.
    require(r.scriptPos <= archive.size() && r.compressed <= archive.size() - r.scriptPos, kFxpMismatch);
    std::string script;
    // The script is found by its recorded position and length as a raw deflate stream; the
    // archive's own directory is not consulted.
    const auto* data = reinterpret_cast<const std::uint8_t*>(archive.data()) + r.scriptPos;
    const bool ok = inflateBoundedInto(data, r.compressed, InflateFormat::raw, r.scriptLength, script);
    require(ok && script.size() == r.scriptLength, kFxpMismatch);
    return script;
}

std::string_view section(std::string_view script, std::string_view marker) {
    const std::size_t at = script.find(marker);
    if (at == std::string_view::npos) mismatch();
    const std::size_t from = at + marker.size();
    // A section ends at the next dollar sign or at the end of the script, so its own text must not
    // contain one.
    const std::size_t end = script.find('$', from);
    return script.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

std::vector<BytePatch> bytePatches(std::string_view text) {
    std::vector<BytePatch> out;
    forEachLine(text, [&](std::string_view line) {
        if (line.find("Offset = 0x") == std::string_view::npos) return;
        BytePatch p;
        const std::string_view group = field(line, "Gruppe = '", '\'');
        if (group.empty()) mismatch();
        p.group = group.front();
        const std::string_view offset = field(line, "Offset = 0x", ';');
        // Eight hex digits are the most that fit the 32-bit offset; a ninth would shift the first
        // one out.
        if (offset.empty() || offset.size() > 8) mismatch();
        for (char c : offset) {
            if (hexValue(c) < 0) mismatch();
            p.offset = p.offset << 4 | static_cast<std::uint32_t>(hexValue(c));
        }
        // Only the first quoted entry of the Alt list is taken as the old bytes.
        p.oldBytes = hexField(field(line, "Alt = @('", '\''));
        p.newBytes = hexField(field(line, "Neu = '", '\''));
        // Equal lengths keep every later offset valid, since a replacement then never shifts the
        // data.
        if (p.oldBytes.empty() || p.oldBytes.size() != p.newBytes.size()) mismatch();
        out.push_back(std::move(p));
    });
    return out;
}

void applyByteSection(std::string& data, std::string_view text, std::uint32_t from, std::uint32_t to,
                      std::size_t expected) {
    const std::vector<BytePatch> patches = bytePatches(text);
    // The expected count comes from the release data and catches lines the parser passed over.
    require(patches.size() == expected, kFxpMismatch);
    // Worked on a copy: a line that does not fit must leave the caller's bytes as they were.
    std::string out = data;
    for (const BytePatch& p : patches) {
        const std::size_t n = p.oldBytes.size();
        require(p.offset <= out.size() && n <= out.size() - p.offset, kFxpMismatch);
        // The bytes must match the starting state even where a group does not change. From flags 2
        // to 10, L is checked and written back as it was, while S and E go from old to new bytes.
        const std::string& now = groupActive(p.group, from) ? p.newBytes : p.oldBytes;
        require(out.compare(p.offset, n, now) == 0, kFxpMismatch);
        out.replace(p.offset, n, groupActive(p.group, to) ? p.newBytes : p.oldBytes);
    }
    data = std::move(out);
}

std::vector<TextPatch> textPatches(std::string_view text) {
    std::vector<TextPatch> out;
    forEachLine(text, [&](std::string_view line) {
        if (line.find("@{ Nr = ") == std::string_view::npos) return;
        TextPatch p;
        const std::string_view nr = field(line, "Nr = ", ';');
        // Nine digits give at most 999,999,999, which fits in 32 bits. Unlike byte patches, a text
        // patch may be empty or change its length; applyTextSection checks the total.
        if (nr.empty() || nr.size() > 9) mismatch();
        for (char c : nr) {
            if (c < '0' || c > '9') mismatch();
            p.nr = p.nr * 10 + static_cast<std::uint32_t>(c - '0');
        }
        p.oldText = hexField(field(line, "Alt = '", '\''));
        p.newText = hexField(field(line, "Neu = '", '\''));
        out.push_back(std::move(p));
    });
    return out;
}

// The file starts with the payload length P as four little-endian bytes and four more bytes that
// are skipped here. Each stored byte is the payload byte XORed with the stored byte before it, the
// first one with the low byte of P. With P = 2, the stored bytes 43 01 (hex) decode to 41 42.
std::string decodeEvents(std::string_view file) {
    require(file.size() >= 8, kFxpMismatch);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[i])); };
    const std::uint32_t p = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    // P = 0 must be refused: the loop below starts at size - 1 and the first byte is accessed
    // afterwards.
    require(p > 0 && p <= file.size() - 8, kFxpMismatch);
    std::string d(file.substr(8, p));
    // Runs from the end backwards because each step needs its predecessor still in stored form.
    for (std::size_t j = d.size() - 1; j >= 1; --j) d[j] = static_cast<char>(d[j] ^ d[j - 1]);
    d[0] = static_cast<char>(d[0] ^ static_cast<char>(p & 0xFF));
    return d;
}

void encodeEvents(std::string& file, std::string_view payload) {
    const std::string check = decodeEvents(file);  // proves the header and P
    // The length in the header is not rewritten, so the payload must keep its size. Header and any
    // bytes behind the payload stay as they are.
    require(check.size() == payload.size(), kFxpMismatch);
    auto w = static_cast<std::uint8_t>(payload.size() & 0xFF);
    for (std::size_t j = 0; j < payload.size(); ++j) {
        // w carries the last stored byte forward, starting from the low byte of P, which mirrors
        // decodeEvents.
        w ^= static_cast<std::uint8_t>(payload[j]);
        file[8 + j] = static_cast<char>(w);
    }
}

// The payload is a run of zero-terminated texts counted from 1, and pos stands at the start of
// text number `counter`. The scan only moves forward, so the patches must come in ascending order
// of number; 0 is refused.
void applyTextSection(std::string& payload, std::string_view text, bool installing, std::size_t expected) {
    const std::vector<TextPatch> patches = textPatches(text);
    require(patches.size() == expected, kFxpMismatch);
    std::string out = payload;
    std::uint32_t counter = 1;
    std::size_t pos = 0;
    for (const TextPatch& p : patches) {
        require(p.nr >= counter, kFxpMismatch);
        while (counter < p.nr) {
            const std::size_t zero = out.find('\0', pos);
            require(zero != std::string::npos, kFxpMismatch);
            pos = zero + 1;
            ++counter;
        }
        const std::string& was = installing ? p.oldText : p.newText;
        const std::string& becomes = installing ? p.newText : p.oldText;
        // The strict "less than" leaves room for the terminator, and testing that zero makes the
        // whole text match: "Tor" does not pass for "Tore".
        require(pos <= out.size() && was.size() < out.size() - pos && out.compare(pos, was.size(), was) == 0 &&
                    out[pos + was.size()] == '\0',
                kFxpMismatch);
        out.replace(pos, was.size(), becomes);
    }
    // Single texts may grow or shrink, but the changes must cancel out, such as one text two bytes
    // longer and another two shorter, because encodeEvents accepts only the old size.
    require(out.size() == payload.size(), kFxpMismatch);
    payload = std::move(out);
}

}  // namespace launcher::fxp
