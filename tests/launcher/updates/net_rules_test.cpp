#include "launcher/updates/endpoints.h"
#include "launcher/updates/fetch.h"
#include "launcher/base/require.h"
#include "launcher/updates/net_rules.h"

#include <gtest/gtest.h>

using namespace launcher;
using namespace launcher::updates;

TEST(NetRules, RangeTextIn64Bits) {
    EXPECT_EQ(rangeText(10, 5), u"10-14");
    EXPECT_EQ(rangeText(1, 1), u"1-1");
    EXPECT_EQ(rangeText(0xFFFFFFFFull, 0xFFFFFFFFu), u"4294967295-8589934589");
}

TEST(NetRules, RedirectsFollowed) {
    for (std::uint32_t s : {301u, 302u, 307u, 308u}) {
        EXPECT_TRUE(followsRedirect(true, true, s)) << s;
        EXPECT_FALSE(followsRedirect(false, true, s)) << s;
        EXPECT_FALSE(followsRedirect(true, false, s)) << s;
    }
    for (std::uint32_t s : {200u, 206u, 300u, 303u, 304u, 305u, 306u, 404u}) EXPECT_FALSE(followsRedirect(true, true, s)) << s;
}

TEST(NetRules, RedirectTargetOnlyOnTheAssetHost) {
    const Text a = u"objects.example:8443";
    struct { const char16_t* location; const char16_t* path; } cases[] = {
        {u"https://objects.example:8443/x/y.zip?sig=1&t=2", u"/x/y.zip?sig=1&t=2"},
        {u"https://objects.example:8443/", u"/"},
        {u"https://objects.example:8443", nullptr},
        {u"https://objects.example:8443.evil/x", nullptr},
        {u"https://objects.example:8443@evil/x", nullptr},
        {u"http://objects.example:8443/x", nullptr},
        {u"HTTPS://objects.example:8443/x", nullptr},
        {u"https://OBJECTS.example:8443/x", nullptr},
        {u"//objects.example:8443/x", nullptr},
        {u"/x", nullptr},
        {u"", nullptr},
    };
    for (auto k : cases) {
        auto got = assetPathOf(k.location, a);
        if (k.path) EXPECT_EQ(got, Text(k.path)) << toUtf8(k.location);
        else EXPECT_FALSE(got) << toUtf8(k.location);
    }
    EXPECT_FALSE(assetPathOf(u"https:///x", u""));
}

TEST(NetRules, ContentRange) {
    EXPECT_TRUE(contentRangeMatches(u"bytes 10-14/100", u"10-14"));
    EXPECT_TRUE(contentRangeMatches(u"bytes 10-14/*", u"10-14"));
    for (const char16_t* bad : {u"bytes 10-14", u"bytes 10-140/100", u"bytes 1-14/100", u"Bytes 10-14/100", u"bytes=10-14/100", u""})
        EXPECT_FALSE(contentRangeMatches(bad, u"10-14")) << toUtf8(bad);
}

TEST(NetRules, EndpointsAndPaths) {
    // The test world's endpoints: four hosts, web and asset host different texts.
    EXPECT_FALSE(webHost().host.empty());
    EXPECT_FALSE(assetHost().host.empty());
    EXPECT_NE(webHost().host, assetHost().host);
    EXPECT_EQ(portOf(webHost().host), webHost().port);
    EXPECT_EQ(portOf(u"unknown.example"), 443);
    Endpoint e{u"h.example", 443};
    EXPECT_EQ(e.authority(), u"h.example");
    e.port = 8443;
    EXPECT_EQ(e.authority(), u"h.example:8443");
    EXPECT_EQ(modules::modArchivePath(6100001), u"/kurvenwart/Rasenko3-HD-Assets/releases/download/mods-1/6100001.zip");
    for (long long bad : {0LL, -1LL}) {
        try {
            modules::modArchivePath(bad);
            ADD_FAILURE() << bad;
        } catch (const Failure& f) {
            EXPECT_EQ(f.text, u"Ungültige Versionsangaben");
        }
    }
    EXPECT_EQ(fxp::packagePath(u"1.50"), u"/fxp-rasenko3/R3-Rework/releases/download/v1.50/Rasenko3-Patch-1.50.zip");
    EXPECT_EQ(updates::setupArchivePath(u"0.7.3"),
              u"/kurvenwart/Rasenko3-HD-Assets/main/launcher/Rasenko3-Fan-Edition-Launcher-0.7.3.zip");
}
