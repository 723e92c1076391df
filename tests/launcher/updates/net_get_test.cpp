// netGet through real TLS against the local test server, whose CA the wrapper put into
// this prefix's Root store.
#include "launcher/updates/endpoints.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/net_get.h"
#include "tests/launcher/updates/net_world.h"

#include <windows.h>

#include <thread>

using namespace launcher;
using namespace launcher::updates;
using r3test::failureOf;
namespace net = r3test::net;

namespace {

std::string pattern(std::size_t n) {
    std::string s(n, 0);
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + (i * 7) % 26);
    return s;
}

struct Get {
    Text host;
    std::string path;
    std::uint32_t limit = 100;
    bool longMode = true;
    std::uint64_t offset = 0;
};

// Body and error of one call.
std::pair<std::string, std::optional<std::u16string>> run(const Get& g, const NetTimes& times = kNetTimes) {
    std::string body;
    auto err = failureOf([&] {
        netGet(g.host, fromUtf8(g.path), g.limit, [&](const std::uint8_t* p, std::size_t n) { body.append(reinterpret_cast<const char*>(p), n); },
               g.longMode, g.offset, times);
    });
    return {body, err};
}

std::string asset() { return "https://" + toUtf8(assetHost().authority()); }

// One call of a table: its rule for the server, and the body it yields or the message it fails with.
struct Case {
    const char* what;
    Get get;
    std::string rule;
    std::optional<std::string> body;  // nullopt: fails with `message`
    std::u16string message;
};

void expectOutcome(const Case& k, const std::string& body, const std::optional<std::u16string>& err) {
    if (k.body) {
        EXPECT_FALSE(err) << k.what << ": " << net::show(err);
        EXPECT_EQ(body, *k.body) << k.what;
    } else {
        EXPECT_EQ(err, k.message) << k.what << ": " << net::show(err);
    }
}

class NetGet : public ::testing::Test {
protected:
    void SetUp() override {
        net::serve("/f/100.bin", pattern(100));
        net::serve("/f/101.bin", pattern(101));
        net::serve("/f/1.bin", "x");
        net::rules("");
        net::clearLog();
    }
};

}  // namespace

TEST_F(NetGet, BodiesStatusAndLimits) {
    const Text web = webHost().host, raw = rawHost().host;
    const std::string full = pattern(100);
    const Case cases[] = {
        {"1 byte within limit 100", {raw, "/f/1.bin"}, "", "x", u""},
        {"100 bytes at limit 100", {raw, "/f/100.bin", 100, false}, "", full, u""},
        {"101 bytes over limit 100", {raw, "/f/101.bin"}, "", std::nullopt, u"Download ist zu groß"},
        {"empty 200", {raw, "/f/100.bin"}, "/f/100.bin\tempty\n", std::nullopt, u"Verbindung fehlgeschlagen"},
        {"missing file", {raw, "/f/none.bin"}, "", std::nullopt, u"Server meldet HTTP 404"},
        {"server error", {raw, "/f/100.bin"}, "/f/100.bin\tstatus\t500\n", std::nullopt, u"Server meldet HTTP 500"},
        // An unranged body may have any length up to the limit; a cut one reaches the
        // caller, whose size and digest checks refuse it (a cut range fails here).
        {"body cut short", {raw, "/f/100.bin"}, "/f/100.bin\tcut\t10\n", full.substr(0, 90), u""},
        {"query kept in the path", {raw, "/f/1.bin?x=1&y=2"}, "", "x", u""},
        {"nothing listening", {u"127.0.0.9", "/f/1.bin"}, "", std::nullopt, u"Verbindung fehlgeschlagen"},
    };
    for (const Case& k : cases) {
        net::rules(k.rule);
        auto [body, err] = run(k.get);
        expectOutcome(k, body, err);
    }
    auto lines = net::log();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("\tRasenko3-HD-Fan"), std::string::npos) << lines[0];
    bool sawQuery = false;
    for (const auto& l : lines) sawQuery |= l.rfind("/f/1.bin?x=1&y=2\t", 0) == 0;
    EXPECT_TRUE(sawQuery);
}

TEST_F(NetGet, OneRedirectFromTheWebHostToTheAssetHost) {
    const Text web = webHost().host, raw = rawHost().host;
    const std::string full = pattern(100);
    const Case cases[] = {
        {"302 to the asset host", {web, "/r"}, "/r\tredirect\t302\t" + asset() + "/f/100.bin?sig=1\n", full, u""},
        {"301", {web, "/r"}, "/r\tredirect\t301\t" + asset() + "/f/100.bin\n", full, u""},
        {"307", {web, "/r"}, "/r\tredirect\t307\t" + asset() + "/f/100.bin\n", full, u""},
        {"308", {web, "/r"}, "/r\tredirect\t308\t" + asset() + "/f/100.bin\n", full, u""},
        {"302 to a foreign host", {web, "/r"}, "/r\tredirect\t302\thttps://elsewhere.example/f/100.bin\n", std::nullopt, u"Unerwartetes Downloadziel"},
        {"302 to a look-alike host", {web, "/r"}, "/r\tredirect\t302\t" + asset() + ".example/f/100.bin\n", std::nullopt, u"Unerwartetes Downloadziel"},
        {"302 to plain http", {web, "/r"}, "/r\tredirect\t302\thttp://" + toUtf8(assetHost().authority()) + "/f/100.bin\n", std::nullopt, u"Unerwartetes Downloadziel"},
        {"302 relative", {web, "/r"}, "/r\tredirect\t302\t/f/100.bin\n", std::nullopt, u"Unerwartetes Downloadziel"},
        {"303 not followed", {web, "/r"}, "/r\tredirect\t303\t" + asset() + "/f/100.bin\n", std::nullopt, u"Server meldet HTTP 303"},
        {"short mode not followed", {web, "/r", 100, false}, "/r\tredirect\t302\t" + asset() + "/f/100.bin\n", std::nullopt, u"Server meldet HTTP 302"},
        {"other host not followed", {raw, "/r"}, "/r\tredirect\t302\t" + asset() + "/f/100.bin\n", std::nullopt, u"Server meldet HTTP 302"},
        // The asset host is not the web host: a second redirect ends there.
        {"second redirect", {web, "/r"}, "/r\tredirect\t302\t" + asset() + "/r2\n/r2\tredirect\t302\t" + asset() + "/f/100.bin\n", std::nullopt, u"Server meldet HTTP 302"},
        {"ranged 303", {web, "/r", 5, true, 10}, "/r\tredirect\t303\t" + asset() + "/f/100.bin\n", std::nullopt, u"Kein passender Teildownload. Das Profil bleibt unverändert."},
        {"ranged 302 followed", {web, "/r", 5, true, 10}, "/r\tredirect\t302\t" + asset() + "/f/100.bin\n", full.substr(10, 5), u""},
    };
    for (const Case& k : cases) {
        net::rules(k.rule);
        net::clearLog();
        auto [body, err] = run(k.get);
        expectOutcome(k, body, err);
        if (k.body) {
            auto lines = net::log();
            ASSERT_EQ(lines.size(), 2u) << k.what;
            EXPECT_NE(lines[1].find("\t" + toUtf8(assetHost().authority()) + "\t"), std::string::npos) << lines[1];
        }
    }
    net::rules("/r\tredirect\t302\t" + asset() + "/f/100.bin?sig=1\n");
    net::clearLog();
    run({web, "/r"});
    auto lines = net::log();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), "/f/100.bin?sig=1");
}

TEST_F(NetGet, Ranges) {
    const Text web = webHost().host, raw = rawHost().host, assetName = assetHost().host;
    const std::string full = pattern(100);
    const std::u16string partial = u"Kein passender Teildownload. Das Profil bleibt unverändert.";
    const Case cases[] = {
        {"offset 10 limit 5", {web, "/f/100.bin", 5, true, 10}, "", full.substr(10, 5), u""},
        {"asset host", {assetName, "/f/100.bin", 5, true, 10}, "", full.substr(10, 5), u""},
        {"last byte", {web, "/f/100.bin", 1, true, 99}, "", full.substr(99), u""},
        {"Range ignored", {web, "/f/100.bin", 5, true, 10}, "/f/100.bin\tnorange\n", std::nullopt, partial},
        {"other Content-Range", {web, "/f/100.bin", 5, true, 10}, "/f/100.bin\tcontentrange\tbytes 10-15/100\n", std::nullopt, partial},
        {"Content-Range without total", {web, "/f/100.bin", 5, true, 10}, "/f/100.bin\tcontentrange\tbytes 10-14\n", std::nullopt, partial},
        {"range past the end", {web, "/f/100.bin", 5, true, 98}, "", std::nullopt, partial},
        {"longer body", {web, "/f/100.bin", 5, true, 10}, "/f/100.bin\textra\t1\n", std::nullopt, u"Download ist zu groß"},
        {"shorter body", {web, "/f/100.bin", 5, true, 10}, "/f/100.bin\tcut\t1\n", std::nullopt, u"Verbindung fehlgeschlagen"},
        {"short mode", {web, "/f/100.bin", 5, false, 10}, "", std::nullopt, u"Ungültige Versionsangaben"},
        {"raw-file host", {raw, "/f/100.bin", 5, true, 10}, "", std::nullopt, u"Ungültige Versionsangaben"},
        {"length 0", {web, "/f/100.bin", 0, true, 10}, "", std::nullopt, u"Ungültige Versionsangaben"},
        {"host compared case-sensitively", {u"LOCALHOST", "/f/100.bin", 5, true, 10}, "", std::nullopt, u"Ungültige Versionsangaben"},
    };
    for (const Case& k : cases) {
        net::rules(k.rule);
        net::clearLog();
        auto [body, err] = run(k.get);
        expectOutcome(k, body, err);
        if (k.message == u"Ungültige Versionsangaben") {
            EXPECT_TRUE(net::log().empty()) << k.what << ": refused before sending";
        }
    }
    net::clearLog();
    run({web, "/f/100.bin", 5, true, 10});
    auto lines = net::log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, lines[0].find('\t', lines[0].find('\t') + 1)), "/f/100.bin\tbytes=10-14");
    // The end of the range is computed in 64 bits.
    net::clearLog();
    run({web, "/f/100.bin", 0xFFFFFFFFu, true, 0x100000000ull});
    lines = net::log();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\tbytes=4294967296-8589934590\t"), std::string::npos) << lines[0];
}

TEST_F(NetGet, BodyDeadline) {
    // Each byte arrives well within the receive time-out; the whole body does not make
    // the deadline (shortened here; the built-in ones are 12 s and 30 min).
    net::rules("/f/100.bin\tstall\t100\n");
    NetTimes times;
    times.bodyShort = 1200;
    times.bodyLong = 1200;
    for (bool longMode : {false, true}) {
        ULONGLONG start = GetTickCount64();
        auto [body, err] = run({rawHost().host, "/f/100.bin", 100, longMode}, times);
        ULONGLONG took = GetTickCount64() - start;
        EXPECT_EQ(err, u"Verbindung fehlgeschlagen") << net::show(err);
        EXPECT_LT(body.size(), 100u);
        EXPECT_GE(took, 1100u);
        EXPECT_LT(took, 4000u);
    }
    EXPECT_EQ(kNetTimes.bodyShort, 12000u);
    EXPECT_EQ(kNetTimes.bodyLong, 1800000u);
}

TEST_F(NetGet, NamedFetchesAndTheirFlag) {
    net::serve("/kurvenwart/Rasenko3-HD-Assets/releases/download/mods-1/700001.zip", pattern(100));
    net::serve("/kurvenwart/Rasenko3-HD-Assets/main/mods-1/6100001.zip", pattern(50));
    net::serve("/kurvenwart/Rasenko3-HD-Assets/releases/download/basis-1/HD-Basis-1.pack", pattern(100));
    const std::string whole = pattern(100);
    std::vector<std::uint8_t> part, archive, module, base;
    EXPECT_EQ(net::show(failureOf([&] { part = modules::githubPart(700001, 10, 5); })), "(no error)");
    EXPECT_EQ(part, std::vector<std::uint8_t>(whole.begin() + 10, whole.begin() + 15));
    EXPECT_EQ(net::show(failureOf([&] { archive = modules::downloadArchive(700001); })), "(no error)");
    EXPECT_EQ(archive.size(), 100u);
    EXPECT_EQ(net::show(failureOf([&] { module = bundesliga::downloadModule(); })), "(no error)");
    EXPECT_EQ(module.size(), 50u);
    EXPECT_EQ(net::show(failureOf([&] { base = updates::baseRange(90, 10); })), "(no error)");
    EXPECT_EQ(base.size(), 10u);
    EXPECT_EQ(modPackageDownloadInProgress.load(), 0);
    EXPECT_EQ(hdFileDownloadInProgress.load(), 0);
    // The flag is 1 while the download runs (the progress screen reads it from the window thread).
    net::rules("/kurvenwart/Rasenko3-HD-Assets/main/mods-1/6100001.zip\tstall\t20\n");
    std::thread slow([] { bundesliga::downloadModule(); });
    Sleep(300);
    EXPECT_EQ(modPackageDownloadInProgress.load(), 1);
    EXPECT_EQ(hdFileDownloadInProgress.load(), 0);
    slow.join();
    net::rules("/kurvenwart/Rasenko3-HD-Assets/releases/download/basis-1/HD-Basis-1.pack\tstall\t20\n");
    std::thread chunk([] { updates::baseRange(0, 100); });
    Sleep(300);
    EXPECT_EQ(hdFileDownloadInProgress.load(), 1);
    EXPECT_EQ(modPackageDownloadInProgress.load(), 0);
    chunk.join();
    EXPECT_EQ(hdFileDownloadInProgress.load(), 0);
    net::rules("");
    EXPECT_EQ(modPackageDownloadInProgress.load(), 0);
    // The flag is reset when the download fails, too.
    EXPECT_EQ(failureOf([] { modules::downloadArchive(700002); }), u"Server meldet HTTP 404");
    EXPECT_EQ(modPackageDownloadInProgress.load(), 0);
    EXPECT_EQ(failureOf([] { modules::githubPart(0, 10, 5); }), u"Ungültige Versionsangaben");
}

TEST_F(NetGet, HostileServersAreCutOffAtTheBoundOfTheirStage) {
    // Every byte comes well within the receive time-out: only the bound of the request's
    // stage ends these. Shortened bounds: until sent 1,500 ms (200 + 300 + 300 + 700),
    // the head 700 ms, the body 1,500 ms. Wine reads the head within the first bound, and
    // these heads either never end or come at once: each case ends at 1,500 ms.
    NetTimes times;
    times.resolve = 200;
    times.connect = 300;
    times.send = 300;
    times.receiveShort = times.receiveLong = 700;
    times.bodyShort = times.bodyLong = 1500;
    const Text raw = rawHost().host;
    const std::string address = toUtf8(raw);
    struct Hostile {
        const char* what;
        std::string rule;
    } cases[] = {
        {"handshake one byte every 300 ms", "@" + address + "\tdrip\thandshake\t300\n"},
        {"status line one byte every 300 ms", "/f/100.bin\tdrip\tstatus\t300\n"},
        {"headers one byte every 300 ms", "/f/100.bin\tdrip\theaders\t300\n"},
        {"body one byte every 300 ms", "/f/100.bin\tdrip\tbody\t300\n"},
        {"endless 4 KB header lines", "/f/100.bin\tendless\theaders\n"},
        {"endless short header lines", "/f/100.bin\tendless\theaders\t40\n"},
        {"one endless header line", "/f/100.bin\tendless\tline\n"},
        {"chunk of size FFFFFFFF without end", "/f/100.bin\tendless\tchunk\n"},
        {"chunk-size line without end", "/f/100.bin\tendless\tchunkline\n"},
    };
    for (const auto& k : cases) {
        for (bool longMode : {false, true}) {
            net::rules(k.rule);
            ULONGLONG start = GetTickCount64();
            auto [body, err] = run({raw, "/f/100.bin", 100000, longMode}, times);
            ULONGLONG took = GetTickCount64() - start;
            std::printf("%s (%s): %s after %llu ms\n", k.what, longMode ? "long" : "short", net::show(err).c_str(), took);
            EXPECT_EQ(err, u"Verbindung fehlgeschlagen") << k.what << ": " << net::show(err);
            EXPECT_GE(took, 1400u) << k.what << ": ended before its bound";
            EXPECT_LT(took, 2300u) << k.what;
        }
    }
    // The bounds leave a healthy request alone.
    net::rules("");
    auto [body, err] = run({raw, "/f/100.bin", 100, false}, times);
    EXPECT_FALSE(err) << net::show(err);
    EXPECT_EQ(body, pattern(100));
}

TEST_F(NetGet, AStopEndsARunningRequestAtOnceAndRefusesNewOnes) {
    // With the built-in bounds these would take 14.5 s and more.
    const Text raw = rawHost().host;
    const std::string rules[] = {"@" + toUtf8(raw) + "\tdrip\thandshake\t2000\n", "/f/100.bin\thang\n",
                                 "/f/100.bin\tdrip\theaders\t2000\n", "/f/100.bin\tendless\theaders\n"};
    for (const std::string& rule : rules) {
        net::rules(rule);
        NetStop stop;
        std::optional<std::u16string> err;
        ULONGLONG stopped = 0, returned = 0;
        std::thread request([&] {
            err = failureOf([&] {
                netGet(raw, u"/f/100.bin", 100, [](const std::uint8_t*, std::size_t) {}, true, 0, kNetTimes, &stop);
            });
            returned = GetTickCount64();
        });
        Sleep(800);
        stopped = GetTickCount64();
        stop.stop();
        request.join();
        std::printf("%s: returned %llu ms after the stop\n", rule.substr(0, rule.size() - 1).c_str(), returned - stopped);
        EXPECT_EQ(err, u"Verbindung fehlgeschlagen") << rule;
        EXPECT_LT(returned - stopped, 500u) << rule;
        net::clearLog();
        EXPECT_EQ(failureOf([&] { netGet(raw, u"/f/1.bin", 100, [](const std::uint8_t*, std::size_t) {}, false, 0, kNetTimes, &stop); }),
                  u"Verbindung fehlgeschlagen");
        EXPECT_TRUE(net::log().empty()) << "a stopped token sends nothing";
    }
}
