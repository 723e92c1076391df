// netGet on WinHTTP. Every handle lives in an owner declared in opening order, so that on
// every path, early `require` included, request, connection and client close in that order.
#include "launcher/app/require.h"
#include "launcher/updates/endpoints.h"
#include "launcher/updates/net_get.h"
#include "launcher/updates/net_rules.h"

#include <windows.h>
#include <winhttp.h>

#include <vector>

namespace launcher::updates {

namespace {

const char16_t* const kConnection = u"Verbindung fehlgeschlagen";
const char16_t* const kInvalid = u"Ungültige Versionsangaben";
constexpr DWORD kReadBuffer = 65536;
constexpr DWORD kLocationBytes = 16384;
constexpr DWORD kContentRangeBytes = 256;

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
         const NetTimes& times, bool redirected) {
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
    // WinHTTP waits for the response headers under a time-out of its own (90 s by
    // default), which WinHttpSetTimeouts leaves alone: a server that takes the request and
    // never answers would hold the check that long. The receive time-out bounds it, too.
    DWORD receiveTimeout = longMode ? times.receiveLong : times.receiveShort;
    require(WinHttpSetOption(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &receiveTimeout, sizeof receiveTimeout),
            kConnection);
    DWORD disable = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
    require(WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disable, sizeof disable), kConnection);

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
    require(WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
                WinHttpReceiveResponse(request.get(), nullptr),
            kConnection);
    DWORD status = 0, statusSize = sizeof status;
    require(WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX),
            kConnection);

    // `redirected` keeps the one redirect one even if a build's data named the same host
    // for both endpoints.
    if (!redirected && followsRedirect(longMode, fromWebHost, status)) {
        Text location;
        require(queryHeader(request.get(), WINHTTP_QUERY_LOCATION, kLocationBytes, location), kConnection);
        auto target = assetPathOf(location, assetHost().authority());
        require(target.has_value(), u"Unerwartetes Downloadziel");
        get(assetHost().host, *target, limit, sink, longMode, offset, times, true);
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
    const ULONGLONG deadline = GetTickCount64() + (longMode ? times.bodyLong : times.bodyShort);
    std::uint64_t received = 0;
    for (;;) {
        // Each wait is bounded by the receive time-out; the deadline bounds a body that
        // keeps trickling in just fast enough. Reading only what has arrived keeps every
        // read short: Wine's WinHttpReadData waits until the whole buffer is filled, so a
        // trickling body would otherwise overrun the deadline by its full length. When
        // nothing is reported (Wine also says 0 between TLS records), one byte is asked
        // for: that read waits for data, and only its 0 marks the end of the body.
        DWORD available = 0;
        require(GetTickCount64() < deadline && WinHttpQueryDataAvailable(request.get(), &available), kConnection);
        DWORD want = available == 0 ? 1 : (available < kReadBuffer ? available : kReadBuffer);
        DWORD n = 0;
        require(GetTickCount64() < deadline && WinHttpReadData(request.get(), buffer.data(), want, &n), kConnection);
        if (n == 0) break;
        require(n <= limit - received, u"Download ist zu groß");
        sink(buffer.data(), n);
        received += n;
    }
    require(received > 0 && (!ranged || received == limit), kConnection);
}

}  // namespace

void netGet(TextView host, TextView path, std::uint32_t limit, const ByteSink& sink, bool longMode,
            std::uint64_t offset, const NetTimes& times) {
    get(host, path, limit, sink, longMode, offset, times, false);
}

}  // namespace launcher::updates
