#pragma once
// The bounds every manifest of HDAssets is read under (manifest.tsv now; fonts.tsv,
// portraits.tsv and sprites.tsv take the same), so that the game's start and the logs stay
// small whatever the folder holds: each refused line is a detail-log line, and the runtime
// log writes its copy through to disk. A reader stops at the first line its full table
// cannot take, after its 64th refused line, or after 4 MiB, and says so in one line.
// Platform-free.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t manifest_byte_limit = std::size_t{4} << 20;
constexpr unsigned manifest_refusal_limit = 64;

enum class manifest_stop : std::uint8_t { none, table_full, refusals, size };

class manifest_bounds {
public:
    // How many of the `n` bytes offered next may still be read. When that is fewer than
    // `n`, the reader parses those and then calls size_limit().
    std::size_t admit(std::size_t n);
    void size_limit();
    // A line end was read: the next line begins.
    void next_line() { ++line_; }
    // The current line was refused (and reported); the limit's refusal stops the reading.
    void refused();
    // The current line found the table full: the reading stops.
    void table_full();

    bool stopped() const { return stop_ != manifest_stop::none; }
    manifest_stop stop() const { return stop_; }
    unsigned refusals() const { return refusals_; }
    unsigned line() const { return line_; }
    // "<prefix>manifest-stopped reason=table-full|too-many-refused-lines|size-limit line=%u
    // rejected=%u\n" (the line reading stopped on, counted from 1, and the refused lines up
    // to there), or empty when the reading did not stop.
    std::string stop_line(std::string_view prefix) const;

private:
    std::size_t bytes_ = 0;
    unsigned line_ = 1;
    unsigned refusals_ = 0;
    manifest_stop stop_ = manifest_stop::none;
};

// Splits a manifest into lines as its bytes arrive, in pieces split anywhere, within the
// bounds above. Keeps the first `keep` bytes of a line; the line is too long when a byte
// other than CR lies beyond them (trailing CRs belong to the line end, however many there
// are) or, for readers that want it, when it holds a NUL byte. Each line goes to
// `line(text, overlong)`; `stopped()` is the reader's own test, asked before every line.
class manifest_lines {
public:
    manifest_lines(std::size_t keep, bool nul_is_overlong) : keep_(keep), nul_is_overlong_(nul_is_overlong) {}

    template <class Stopped, class Line>
    void feed(std::string_view bytes, manifest_bounds& bounds, const Stopped& stopped, const Line& line) {
        if (stopped()) return;
        const std::size_t admitted = bounds.admit(bytes.size());
        for (std::string_view rest = bytes.substr(0, admitted); !rest.empty() && !stopped();) {
            const std::size_t lf = rest.find('\n');
            take(rest.substr(0, lf));
            if (lf == std::string_view::npos) break;
            line(std::string_view(pending_), overlong_);
            clear();
            rest.remove_prefix(lf + 1);
            if (!stopped()) bounds.next_line();
        }
        if (admitted < bytes.size()) bounds.size_limit();
    }

    // Ends the last line (a file need not end with a line end).
    template <class Stopped, class Line>
    void finish(const Stopped& stopped, const Line& line) {
        if (!stopped() && (!pending_.empty() || overlong_)) line(std::string_view(pending_), overlong_);
        clear();
    }

    void clear() {
        pending_.clear();
        overlong_ = false;
    }

private:
    void take(std::string_view piece);

    std::size_t keep_;
    bool nul_is_overlong_;
    std::string pending_;
    bool overlong_ = false;
};
