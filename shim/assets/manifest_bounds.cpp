/*
 * Counts the bytes, lines and refusals of one manifest reading and builds its lines from pieces
 * split anywhere. The first stop reason recorded stays, because each setter leaves a reason
 * already set alone. stop_line turns that reason into log text.
 */
#include "shim/assets/manifest_bounds.h"

#include <algorithm>
#include <cstdio>

std::size_t manifest_bounds::admit(std::size_t n) {
    if (stopped()) return 0;
    const std::size_t left = manifest_byte_limit - bytes_;
    const std::size_t taken = n < left ? n : left;
    bytes_ += taken;
    return taken;
}

void manifest_bounds::size_limit() {
    if (!stopped()) stop_ = manifest_stop::size;
}

void manifest_bounds::refused() {
    if (stopped()) return;
    if (++refusals_ >= manifest_refusal_limit) stop_ = manifest_stop::refusals;
}

void manifest_bounds::table_full() {
    if (!stopped()) stop_ = manifest_stop::table_full;
}

std::string manifest_bounds::stop_line(std::string_view prefix) const {
    const char* reason = stop_ == manifest_stop::table_full ? "table-full"
                         : stop_ == manifest_stop::refusals ? "too-many-refused-lines"
                         : stop_ == manifest_stop::size     ? "size-limit"
                                                            : nullptr;
    if (!reason) return {};
    char tail[96];
    std::snprintf(tail, sizeof tail, "manifest-stopped reason=%s line=%u rejected=%u\n", reason, line_, refusals_);
    return std::string(prefix) + tail;
}

void manifest_lines::take(std::string_view piece) {
    if (nul_is_overlong_ && piece.find('\0') != std::string_view::npos) overlong_ = true;
    // Earlier pieces may have filled pending_, and the min keeps the unsigned subtraction from
    // wrapping. With keep_ 510 and 508 bytes pending, two more are stored and a third marks the
    // line overlong unless it is a CR.
    const std::size_t room = keep_ - std::min(pending_.size(), keep_);
    const std::size_t kept = std::min(room, piece.size());
    pending_.append(piece.data(), kept);
    if (piece.substr(kept).find_first_not_of('\r') != std::string_view::npos) overlong_ = true;
}
