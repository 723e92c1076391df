#pragma once
// `netGet`: the launcher's only network routine. One blocking HTTPS GET with a fixed user
// agent, hard time limits, a bound on the body, optional byte ranges and exactly one
// permitted redirect (web host to release-asset host). It never writes files: every block
// goes to the caller's sink, and the caller discards what it got when an error propagates.
#include "launcher/base/text.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace launcher::updates {

using ByteSink = std::function<void(const std::uint8_t* bytes, std::size_t count)>;

// Time limits of one request, in milliseconds.
struct NetTimes {
    std::uint32_t resolve = 3000, connect = 3500, send = 3500;
    std::uint32_t receiveShort = 4500, receiveLong = 15000;
    std::uint64_t bodyShort = 12000, bodyLong = 1800000;
};
inline constexpr NetTimes kNetTimes{};

// Ends requests from another thread: `stop` cuts the connection of every request running
// under this token at once, and every later request under it fails before it connects.
// A token is stopped for good (shutdown), never reset.
class NetStop {
public:
    void stop();
    bool stopped() const { return stopped_.load(); }

private:
    std::atomic<bool> stopped_{false};
};

// Short mode (longMode false): small text answers, no redirects, no ranges. Long mode:
// packages, the web host's redirect followed, ranges allowed. offset 0: a body of 1 to
// limit bytes; offset > 0: exactly the range [offset, offset + limit). Throws `Failure`.
// Every request is bounded as a whole, whatever the server does: until the request is sent
// by resolve + connect + send + receive time-out, the response head by the receive
// time-out, the body by the body deadline; a watchdog cuts the connection when a bound
// passes, or when `stop` is stopped.
void netGet(TextView host, TextView path, std::uint32_t limit, const ByteSink& sink, bool longMode,
            std::uint64_t offset, const NetTimes& times = kNetTimes, const NetStop* stop = nullptr);

}  // namespace launcher::updates
