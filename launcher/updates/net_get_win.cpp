// netGet on WinHTTP. Every handle lives in an owner declared in opening order, so that on
// every path, early `require` included, request, connection and client close in that order.
#include "launcher/base/require.h"
#include "launcher/updates/endpoints.h"
#include "launcher/updates/net_get.h"
#include "launcher/updates/net_rules.h"

// Winsock before windows.h: the watchdog finds and cuts the request's connection.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace launcher::updates {

namespace {

// Every watchdog and every stop token share one lock and one condition: a stop wakes all
// watchdogs, and each looks at its own token.
std::mutex gWatchLock;
std::condition_variable gWatchWake;

}  // namespace

void NetStop::stop() {
    {
        std::lock_guard<std::mutex> lock(gWatchLock);
        stopped_.store(true);
    }
    gWatchWake.notify_all();
}

namespace {

const char16_t* const kConnection = u"Verbindung fehlgeschlagen";
const char16_t* const kInvalid = u"Ungültige Versionsangaben";
constexpr DWORD kReadBuffer = 65536;
constexpr DWORD kLocationBytes = 16384;
constexpr DWORD kContentRangeBytes = 256;
// Windows refuses a response head above this size. Wine accepts the option and ignores it
// (measured: 16 MB of 4 KB header lines in 4.5 s), so there the head's time bound is what
// limits it.
constexpr DWORD kHeadBytes = 65536;
// Socket handles are searched up to this value (a search takes about 10 ms per 16,384
// values under Wine, and runs only when a request is cut).
constexpr UINT_PTR kSocketSearchEnd = 0x40000;

bool sameAddress(const sockaddr_storage& a, const sockaddr_storage& b) {
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto &x = reinterpret_cast<const sockaddr_in&>(a), &y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto &x = reinterpret_cast<const sockaddr_in6&>(a), &y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

// Wine's WinHTTP does not end a blocked call when its handle is closed (measured: a
// request closed from another thread kept reading a one-byte-every-2-s answer until the
// server stopped), and such a server never lets a single receive time out. What ends it,
// under Wine and on Windows alike, is the connection: the socket with the addresses
// WinHTTP reports for the request is shut down, so later reads fail at once, and its
// pending I/O is cancelled, so the read waiting now returns. WinHTTP still owns and closes
// the socket. False while there is no connection yet (name resolution, connect: those
// steps end by their own time-outs).
bool cutConnection(HINTERNET request) {
    WINHTTP_CONNECTION_INFO info{};
    info.cbSize = sizeof info;
    DWORD size = sizeof info;
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_CONNECTION_INFO, &info, &size)) return false;
    for (UINT_PTR h = 4; h < kSocketSearchEnd; h += 4) {
        const SOCKET s = static_cast<SOCKET>(h);
        sockaddr_storage local{}, remote{};
        int localSize = sizeof local, remoteSize = sizeof remote;
        if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || !sameAddress(local, info.LocalAddress))
            continue;
        if (getpeername(s, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0 || !sameAddress(remote, info.RemoteAddress))
            continue;
        shutdown(s, SD_BOTH);
        CancelIoEx(reinterpret_cast<HANDLE>(s), nullptr);
        return true;
    }
    return false;
}

// Bounds one request as a whole. The owner arms it with the time the next stage may take;
// when that passes, or the request's stop token is stopped, it cuts the connection (again
// every little while until the owner is done) and marks itself fired: every step of the
// owner checks `fired`, since a cut call may even report success (Wine ends a response
// head at a cut connection and returns what it had).
class Watchdog {
    using Clock = std::chrono::steady_clock;

public:
    Watchdog(HINTERNET request, const NetStop* stop, std::uint64_t ms) : request_(request), stop_(stop) {
        arm(ms);
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // A request that nothing could end is not started.
            throw Failure{kConnection};
        }
    }
    ~Watchdog() { finish(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void arm(std::uint64_t ms) {
        {
            std::lock_guard<std::mutex> lock(gWatchLock);
            deadline_ = Clock::now() + std::chrono::milliseconds(ms);
        }
        gWatchWake.notify_all();
    }
    void finish() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(gWatchLock);
            done_ = true;
        }
        gWatchWake.notify_all();
        thread_.join();
    }
    bool fired() const { return fired_.load(); }

private:
    void run() {
        WSADATA wsa;
        const bool winsock = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        std::unique_lock<std::mutex> lock(gWatchLock);
        while (!done_) {
            if (!(stop_ && stop_->stopped()) && Clock::now() < deadline_) {
                gWatchWake.wait_until(lock, deadline_);
                continue;
            }
            fired_.store(true);
            lock.unlock();
            const bool cut = cutConnection(request_);
            lock.lock();
            if (!done_) gWatchWake.wait_for(lock, std::chrono::milliseconds(cut ? 200 : 20));
        }
        lock.unlock();
        if (winsock) WSACleanup();
    }

    HINTERNET request_;
    const NetStop* stop_;
    Clock::time_point deadline_;  // guarded by gWatchLock
    bool done_ = false;           // guarded by gWatchLock
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

class Handle {
public:
    explicit Handle(HINTERNET h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (h_) WinHttpCloseHandle(h_);
    }
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_;
};

// A header as text; false when absent or longer than `bytes`.
bool queryHeader(HINTERNET request, DWORD which, DWORD bytes, Text& out) {
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t));
    DWORD length = bytes;
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, buffer.data(), &length,
                             WINHTTP_NO_HEADER_INDEX))
        return false;
    out = fromWide(std::wstring_view(buffer.data(), length / sizeof(wchar_t)));
    return true;
}

void get(TextView host, TextView path, std::uint32_t limit, const ByteSink& sink, bool longMode, std::uint64_t offset,
         const NetTimes& times, const NetStop* stop, bool redirected) {
    require(!(stop && stop->stopped()), kConnection);
    Handle session(WinHttpOpen(L"Rasenko3-HD-Fan", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    // A failed open surfaces here, as the time-outs cannot be set on a null handle.
    require(session && WinHttpSetTimeouts(session.get(), static_cast<int>(times.resolve), static_cast<int>(times.connect),
                                          static_cast<int>(times.send),
                                          static_cast<int>(longMode ? times.receiveLong : times.receiveShort)),
            kConnection);
    std::wstring wideHost = wide(host), widePath = wide(path);
    Handle connection(WinHttpConnect(session.get(), wideHost.c_str(), portOf(host), 0));
    require(static_cast<bool>(connection), kConnection);
    Handle request(WinHttpOpenRequest(connection.get(), L"GET", widePath.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
    require(static_cast<bool>(request), kConnection);
    const std::uint64_t receive = longMode ? times.receiveLong : times.receiveShort;
    // Declared after the request handle: it ends before the handle closes.
    Watchdog watch(request.get(), stop, std::uint64_t{times.resolve} + times.connect + times.send + receive);
    // WinHTTP waits for the response headers under a time-out of its own (90 s by
    // default), which WinHttpSetTimeouts leaves alone: a server that takes the request and
    // never answers would hold the check that long. The receive time-out bounds it, too.
    DWORD receiveTimeout = longMode ? times.receiveLong : times.receiveShort;
    require(WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout),
            kConnection);
    DWORD disable = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    require(WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable), kConnection);
    // Best effort: where it is not honoured, the time bound of the head still holds.
    DWORD headBytes = kHeadBytes;
    WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &headBytes, sizeof headBytes);

    const bool ranged = offset > 0;
    const bool fromWebHost = host == webHost().host;
    Text range;
    if (ranged) {
        require(longMode && (fromWebHost || host == assetHost().host) && limit > 0, kInvalid);
        range = rangeText(offset, limit);
        std::wstring header = L"Range: bytes=" + wide(range);
        require(WinHttpAddRequestHeaders(request.get(), header.c_str(), static_cast<DWORD>(-1L), WINHTTP_ADDREQ_FLAG_ADD),
                kConnection);
    }
    // Name resolution, connect, the TLS handshake and the request are bounded by their
    // time-outs together, and the head then by the receive time-out as a whole: Wine
    // restarts that time-out at every byte, so a server that sends its handshake, status
    // line or headers one byte at a time would otherwise never be cut off. (Wine reads the
    // head inside WinHttpSendRequest already, so there the first bound covers it.)
    require(!watch.fired() &&
                WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
                !watch.fired(),
            kConnection);
    watch.arm(receive);
    require(WinHttpReceiveResponse(request.get(), nullptr) && !watch.fired(), kConnection);
    DWORD status = 0, statusSize = sizeof status;
    require(WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) &&
                !watch.fired(),
            kConnection);

    // `redirected` keeps the one redirect one even if a build's data named the same host
    // for both endpoints.
    if (!redirected && followsRedirect(longMode, fromWebHost, status)) {
        Text location;
        require(queryHeader(request.get(), WINHTTP_QUERY_LOCATION, kLocationBytes, location), kConnection);
        auto target = assetPathOf(location, assetHost().authority());
        require(target.has_value(), u"Unerwartetes Downloadziel");
        // The second request has a watchdog of its own; this one's is done.
        watch.finish();
        get(assetHost().host, *target, limit, sink, longMode, offset, times, stop, true);
        return;
    }
    if (!ranged) {
        require(status == 200, u"Server meldet HTTP " + decimal(status));
    } else {
        Text contentRange;
        bool matches = status == 206 &&
                       queryHeader(request.get(), WINHTTP_QUERY_CONTENT_RANGE, kContentRangeBytes, contentRange) &&
                       contentRangeMatches(contentRange, range);
        require(matches, u"Kein passender Teildownload. Das Profil bleibt unverändert.");
    }

    std::vector<std::uint8_t> buffer(kReadBuffer);
    const std::uint64_t bodyTime = longMode ? times.bodyLong : times.bodyShort;
    // The watchdog ends a read that does not return (a chunk-size line that never ends
    // keeps Wine's read busy without a byte for the caller).
    watch.arm(bodyTime);
    const ULONGLONG deadline = GetTickCount64() + bodyTime;
    std::uint64_t received = 0;
    for (;;) {
        // Each wait is bounded by the receive time-out; the deadline bounds a body that
        // keeps trickling in just fast enough. Reading only what has arrived keeps every
        // read short: Wine's WinHttpReadData waits until the whole buffer is filled, so a
        // trickling body would otherwise overrun the deadline by its full length. When
        // nothing is reported (Wine also says 0 between TLS records), one byte is asked
        // for: that read waits for data, and only its 0 marks the end of the body.
        DWORD available = 0;
        require(GetTickCount64() < deadline && WinHttpQueryDataAvailable(request.get(), &available) && !watch.fired(),
                kConnection);
        DWORD want = available == 0 ? 1 : (available < kReadBuffer ? available : kReadBuffer);
        DWORD n = 0;
        require(GetTickCount64() < deadline && WinHttpReadData(request.get(), buffer.data(), want, &n) && !watch.fired(),
                kConnection);
        if (n == 0) break;
        require(n <= limit - received, u"Download ist zu groß");
        sink(buffer.data(), n);
        received += n;
    }
    require(received > 0 && (!ranged || received == limit), kConnection);
}

}  // namespace

void netGet(TextView host, TextView path, std::uint32_t limit, const ByteSink& sink, bool longMode,
            std::uint64_t offset, const NetTimes& times, const NetStop* stop) {
    get(host, path, limit, sink, longMode, offset, times, stop, false);
}

}  // namespace launcher::updates
