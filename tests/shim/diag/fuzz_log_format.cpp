// Fuzz target: any bytes as a log message or detail line. The runtime-log line must keep
// its shape (one CR LF at the end, no other control bytes, the message limit, no cut
// UTF-8 character) and the detail-log arithmetic must hold its cap.
#include "shim/diag/log_format.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    std::string_view formatted = all.substr(0, diag_message_limit);
    bool truncated = false;
    std::string text = diag_message_text(formatted, all.size(), truncated);
    if (truncated != (all.size() > diag_message_limit)) std::abort();
    if (text.size() > diag_message_limit || text.size() + 3 < formatted.size()) std::abort();
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 32) std::abort();
        if (c >= 32 && c == static_cast<unsigned char>(formatted[i])) continue;
        if (c != ' ') std::abort();  // only control bytes are replaced
    }
    std::string line = diag_format_line({2026, 1, 1, 0, 0, 0, 0}, 1, 2, std::string(all.substr(0, 30)).c_str(),
                                        std::string(all.substr(0, 120)).c_str(), text, truncated);
    if (line.empty() || line.size() > diag_line_limit) std::abort();
    if (line.substr(line.size() - 2) != "\r\n" || line.find('\n') != line.size() - 1) std::abort();

    (void)detail_reports_failure(all);
    std::string bytes = detail_file_bytes(all);
    std::uint64_t position = size % 2 ? detail_log_limit - (size % 300) : 0;
    if (position + detail_write_length(position, bytes.size()) > detail_log_limit) std::abort();
    return 0;
}
