/*
 * Builds the text of the shim's logs and answers the size and policy questions around it, without
 * opening or writing a file. A runtime line is made in two steps: the message is cleaned and cut,
 * then joined to sanitized fields as one CR LF line, whose length is checked against the rotation
 * limit before it is written. A crash note goes another way, byte by byte into the caller's buffer
 * through a small bounded writer. The functions keep no state between calls, so their results
 * depend on the arguments alone.
 */
#include "shim/diag/log_format.h"

#include <algorithm>
#include <cstdio>

// Each input byte gives one output byte, so "a b=c" becomes "a_b_c" and a two-byte UTF-8 character
// becomes two underscores. Replacing blanks and "=" keeps a field from looking like several
// key=value pairs.
std::string diag_sanitize_field(const char* field, std::size_t limit) {
    if (!field || !*field) return "unknown";
    std::string out;
    for (const char* p = field; *p && out.size() < limit; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        out += (c < '!' || c > '~' || c == '=') ? '_' : static_cast<char>(c);
    }
    return out;
}

// With the bytes 61 C3 A9 and a limit of 2, the walk back stops at C3 (index 1), which needs 2
// bytes but has 1, so the result is 1. With a limit of 3 both bytes are inside and the result is
// 3.
std::size_t utf8_prefix_length(std::string_view text, std::size_t limit) {
    std::size_t n = text.size() < limit ? text.size() : limit;
    // Find the lead byte of the last character within the prefix and keep that character
    // only when all of its bytes are inside: the formatter may have cut the text anywhere.
    std::size_t lead = n;
    unsigned back = 0;
    while (lead > 0 && back < 4) {
        --lead;
        ++back;
        if ((static_cast<unsigned char>(text[lead]) & 0xC0) != 0x80) break;
    }
    // The loop has not run, which happens for n == 0 alone; there is no byte to look at.
    if (lead == n) return n;
    unsigned char c = static_cast<unsigned char>(text[lead]);
    // A byte that is no valid lead, or a continuation byte still found after four steps back,
    // counts as needing 1. Malformed text is therefore kept up to n instead of being cut further.
    std::size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return n - lead >= need ? n : lead;
}

std::string diag_message_text(std::string_view formatted, std::size_t formatted_length, bool& truncated) {
    // Compares the wanted length, not what reached the buffer: 3199 is complete, 3200 is
    // truncated.
    truncated = formatted_length > diag_message_limit;
    // Only a cut made by the formatter can split a character; a complete message keeps
    // every byte, even one that is not valid UTF-8 (an ANSI name from the system).
    std::size_t n = truncated ? utf8_prefix_length(formatted, diag_message_limit)
                              : std::min(formatted.size(), diag_message_limit);
    std::string out(formatted.substr(0, n));
    // The cast matters where char is signed: bytes from 0x80 up would be negative, fall below 32,
    // and UTF-8 text would turn into spaces.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return out;
}

std::string diag_format_line(const utc_time& t, unsigned long pid, unsigned long tid, const char* level,
                             const char* stage, std::string_view message, bool truncated) {
    std::string lv = diag_sanitize_field(level, diag_level_limit);
    std::string st = diag_sanitize_field(stage, diag_stage_limit);
    // With ten-digit ids and a 24-byte level the head takes 92 characters. The stage is appended
    // to the string afterwards, so its 96 bytes do not count against this buffer.
    char head[160];
    int n = std::snprintf(head, sizeof head, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ pid=%lu tid=%lu level=%s stage=",
                          t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond, pid, tid, lv.c_str());
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof head) return {};
    std::string line(head, static_cast<std::size_t>(n));
    line += st;
    line += ' ';
    line += message;
    if (truncated) line += " [truncated]";
    line += "\r\n";
    if (line.size() > diag_line_limit) return {};
    return line;
}

// A line that ends exactly on the limit still fits: 1048500 + 76 gives false, 1048500 + 77 gives
// true.
bool diag_needs_rotation(std::uint64_t log_bytes, std::size_t line_bytes) {
    return log_bytes + line_bytes > diag_file_limit;
}

// The comparison is exact, so an empty or differently spelled level counts as not "INFO" and
// flushes.
bool diag_line_flushes(std::string_view level, std::string_view stage) {
    if (level != "INFO") return true;
    return stage != "DDRAW.CreateSurface" && stage != "modules.begin" && stage != "module";
}

// The name becomes part of a file name, so dots, slashes, colons and blanks are all refused; it
// can neither leave the folder nor add an extension.
bool diag_valid_component(std::string_view name) {
    if (name.empty() || name.size() > 48) return false;
    for (char c : name) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string diag_component_label(std::string_view label) {
    std::string out(label.substr(0, 79));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < '!') c = '_';
    return out;
}

bool diag_noted_exception(std::uint32_t code) {
    switch (code) {
    case 0xC0000005u:  // access violation
    case 0xC0000006u:  // in-page error
    case 0xC000001Du:  // illegal instruction
    case 0xC000008Eu:  // floating-point divide by zero
    case 0xC0000094u:  // integer divide by zero
    case 0xC0000096u:  // privileged instruction
    case 0xC00000FDu:  // stack overflow
    case 0xC0000374u:  // heap corruption
    case 0xC0000409u:  // stack buffer overrun
        return true;
    default:
        return false;
    }
}

namespace {

// Appends to a fixed buffer; remembers overflow instead of writing past the end.
struct note_writer {
    char* out;
    std::size_t capacity;
    std::size_t n = 0;
    // Stays set once raised, so the caller can chain many writes and test it once at the end.
    bool overflow = false;

    void put(char c) {
        if (n < capacity) out[n++] = c;
        else overflow = true;
    }
    void text(const char* s) {
        while (*s) put(*s++);
    }
    // Digits come out lowest first and are then emitted backwards: 7 with min_digits 3 is stored
    // as '7', '0', '0' and written as "007". The do-while gives zero its one digit.
    void decimal(unsigned long v, unsigned min_digits) {
        char d[20];
        unsigned k = 0;
        do {
            d[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (k < min_digits && k < sizeof d) d[k++] = '0';
        while (k) put(d[--k]);
    }
    // Takes four bits at a time from the top, so leading zeros stay: 0x1F gives "0000001f".
    void hex8(std::uint32_t v) {
        static const char digits[] = "0123456789abcdef";
        for (int shift = 28; shift >= 0; shift -= 4) put(digits[(v >> shift) & 15]);
    }
};

}  // namespace

std::size_t diag_format_crash_note(char* out, std::size_t capacity, const utc_time& t, unsigned long pid,
                                   unsigned long tid, std::uint32_t code, std::uint32_t address,
                                   std::uint32_t flags) {
    note_writer w{out, capacity};
    w.decimal(t.year, 4);
    w.put('-');
    w.decimal(t.month, 2);
    w.put('-');
    w.decimal(t.day, 2);
    w.put('T');
    w.decimal(t.hour, 2);
    w.put(':');
    w.decimal(t.minute, 2);
    w.put(':');
    w.decimal(t.second, 2);
    w.put('.');
    w.decimal(t.millisecond, 3);
    w.text("Z level=WARN stage=exception.first-chance FIRST-CHANCE (not necessarily fatal) pid=");
    w.decimal(pid, 1);
    w.text(" tid=");
    w.decimal(tid, 1);
    w.text(" code=0x");
    w.hex8(code);
    w.text(" address=0x");
    w.hex8(address);
    w.text(" flags=0x");
    w.hex8(flags);
    w.text("\r\n");
    // An incomplete note counts as none. The buffer gets no terminating zero, so the returned
    // length is the one way to know where the note ends.
    return w.overflow ? 0 : w.n;
}

bool detail_reports_failure(std::string_view text) {
    for (std::string_view word : {"failed", "missing", "rejected"})
        if (text.find(word) != std::string_view::npos) return true;
    constexpr std::string_view key = "error=";
    // Looks at every "error=", not just the first: in "error=0 error=12" the first hit is passed
    // over and the second, followed by '1', returns true. An "error=" at the very end of the text
    // does not count.
    for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        std::size_t next = at + key.size();
        if (next < text.size() && text[next] != '0') return true;
    }
    return false;
}

std::string detail_file_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// At position 2097150 a length of 10 gives 2; the rest of the line is dropped. Positions at or
// past the cap return before the subtraction, which would otherwise wrap around.
std::size_t detail_write_length(std::uint64_t position, std::size_t length) {
    if (position >= detail_log_limit) return 0;
    std::uint64_t room = detail_log_limit - position;
    return length < room ? length : static_cast<std::size_t>(room);
}

// The extern declaration in the header gives this const array external linkage; without it the
// names would be local to this translation unit.
const char* const diag_inventory_files[] = {
    "rasenko3.exe", "D3D_Dll.dll", "R3REAL.dll", "ddraw.dll", "d3dim.dll", "d3dim700.dll", "D3D8.dll",
    "D3D9.dll", "dxgi.dll", "winmm.dll", "gl.cfg", "r3hd.ini", "DDrawCompat.ini", "DDrawCompat-rasenko3.ini",
    "DDrawCompatOverlay-rasenko3.ini", "dgVoodoo.conf", "R3HD-installation.txt", "R3HD-Startfix.txt",
    "R3HD-Update.txt", "R3HD-Diagnostics.txt", "R3HD-3D-Patch.txt",
};
// Has to stand beside the array: the header declares it without a size, so sizeof works here
// alone.
const std::size_t diag_inventory_file_count = sizeof diag_inventory_files / sizeof diag_inventory_files[0];
