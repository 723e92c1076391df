// The feed's RSA check with the built-in key, the stored serial, the setup archive check
// and the background check, against feeds that r3tool signed at build time with the test
// world's key and against the local test server.
#include "launcher/base/files.h"
#include "launcher/base/numbers.h"
#include "launcher/profiles/file_seam.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/signature.h"
#include "launcher/updates/update_check.h"
#include "tests/launcher/updates/net_world.h"
#include "tests/support/unix_shell.h"
#include "tests/support/test_env.h"

#include <windows.h>

using namespace launcher;
using namespace launcher::updates;
using r3test::failureOf;
namespace net = r3test::net;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps each line end as it is on disk, which the signature and the CRLF case depend
// on. A file that is not there yields an empty string, not an error, so a test has to check for
// that itself.
std::string feedFile(const char* name) {
    std::ifstream in(r3test::binaryDir() / "net-feeds" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An empty data folder of the test's own.
Text freshDataFolder(const char* name) {
    // Whatever an earlier run stored here, above all a serial, would change the result, so the
    // folder is removed first.
    fs::path p = r3test::binaryDir() / "net-data" / name;
    fs::remove_all(p);
    fs::create_directories(p);
    return fromWide(p.wstring());
}

// Returns the bytes unconverted, so a test can compare the exact encoding; an absent file reads as
// "".
std::string readRaw(const Text& path) {
    std::ifstream in(fs::path(wide(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The stream is a temporary and closes at the end of the statement, so
// the bytes are in the file before the caller's next line.
void writeRaw(const Text& path, const std::string& bytes) {
    std::ofstream(fs::path(wide(path)), std::ios::binary | std::ios::trunc) << bytes;
}

// UTF-16 with the low byte first, no byte order mark and no closing zero: "12" becomes 31 00 32
// 00. Valid for ASCII input, whose high byte is zero.
std::string utf16(const char* ascii) {
    std::string s;
    for (const char* p = ascii; *p; ++p) s += {*p, '\0'};
    return s;
}

}  // namespace

TEST(FeedSignature, BuiltInKeyAcceptsOnlyTheSignedFeed) {
    std::string good = feedFile("serial-12.txt");
    ASSERT_FALSE(good.empty()) << "feeds are generated at build time";
    Feed f = parseFeed(good);
    EXPECT_EQ(f.serial, 12u);
    EXPECT_EQ(f.launcher, u"0.7.3");
    EXPECT_EQ(f.ligenreform, u"6.1");
    // The feed keeps its whole text, signature line included.
    EXPECT_EQ(f.text, good);
    // The tampered feed still has a valid form and fails at the signature; the other two already
    // fail at the form, with a different message.
    struct { const char* file; const char16_t* message; } refused[] = {
        {"tampered-12.txt", u"Signatur ungültig"},
        {"crlf-12.txt", u"Ungültige Versionsangaben"},
        {"upperhex-12.txt", u"Ungültige Versionsangaben"},
    };
    for (auto k : refused) EXPECT_EQ(failureOf([&] { parseFeed(feedFile(k.file)); }), Text(k.message)) << k.file;
    // The signed part is everything in front of the word "signature ". That word and its space
    // take 10 characters, and 768 hex digits follow, giving the 384 bytes of a 3072-bit RSA
    // signature.
    std::string body = good.substr(0, good.find("signature "));
    auto sig = parseHex(std::string_view(good).substr(body.size() + 10, 768), 384);
    EXPECT_TRUE(verifySignature(body, sig));
    // A single flipped bit must be enough to refuse.
    sig[0] ^= 1;
    EXPECT_FALSE(verifySignature(body, sig));
    // An empty signature is answered with false, not with an exception.
    EXPECT_FALSE(verifySignature(body, {}));
}

TEST(FeedSerial, StoredSerialOnlyGrows) {
    Text folder = freshDataFolder("serial");
    Text state = joinPath(folder, u"Update-Stand.txt");
    Feed f = parseFeed(feedFile("serial-12.txt"));
    // The first check in an empty folder creates the state file.
    checkFeedSerial(f, folder);  // absent counts as 0
    EXPECT_EQ(readRaw(state), utf16("12"));

    // Equal is accepted without rewriting: the file keeps its old time stamp.
    HANDLE h = CreateFileW(wide(state).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The high word advances by one about every seven minutes, and this value lies in 2014. A
    // rewrite during the test would therefore give another high word, which is why comparing that
    // half is enough below.
    FILETIME old{0x10000000, 0x01D00000};
    SetFileTime(h, nullptr, nullptr, &old);
    // The handle was opened without any sharing, so it has to be closed before the next check
    // opens the file.
    CloseHandle(h);
    checkFeedSerial(f, folder);
    WIN32_FILE_ATTRIBUTE_DATA info{};
    GetFileAttributesExW(wide(state).c_str(), GetFileExInfoStandard, &info);
    EXPECT_EQ(info.ftLastWriteTime.dwHighDateTime, old.dwHighDateTime);

    // This feed is signed correctly and parses; what refuses it is the stored 12 against its 11.
    // The state must stay 12 afterwards.
    Feed older = parseFeed(feedFile("serial-11.txt"));
    EXPECT_EQ(failureOf([&] { checkFeedSerial(older, folder); }), u"Ältere Versionsliste abgewiesen");
    EXPECT_EQ(readRaw(state), utf16("12"));
    // 13 is above the stored 12, so it is accepted and written.
    checkFeedSerial(parseFeed(feedFile("serial-13.txt")), folder);
    EXPECT_EQ(readRaw(state), utf16("13"));

    // A damaged state file is an error, not a reset to 0.
    writeRaw(state, utf16("1x"));
    // Two whole UTF-16 characters, but "x" is not a digit.
    EXPECT_EQ(failureOf([&] { checkFeedSerial(f, folder); }), u"Ungültige Versionsangaben");
    // One byte is half a UTF-16 character. Just the failure counts here, not its text.
    writeRaw(state, "1");
    EXPECT_TRUE(failureOf([&] { checkFeedSerial(f, folder); }));
}

// Only a state file that is not there counts as serial 0. One that cannot even be looked
// at (here a link to itself, which Wine reports as ERROR_CANT_RESOLVE_FILENAME) refuses
// the check: read as 0 it would let a replayed older feed in and store its lower serial.
TEST(FeedSerial, UnreadableStateIsAnErrorNotSerialZero) {
    // Win32 cannot remove such a link: the Unix side clears what a run before left.
    const std::string unixFolder = r3test::unix_path(r3test::binaryDir() / "net-data" / "serial-unreadable");
    // Must come before freshDataFolder, whose remove_all goes through Win32 and would stop at the
    // link.
    r3test::unix_shell("rm -rf '" + unixFolder + "'");
    Text folder = freshDataFolder("serial-unreadable");
    Text state = joinPath(folder, u"Update-Stand.txt");
    r3test::unix_shell("ln -s Update-Stand.txt '" + unixFolder + "/Update-Stand.txt'");
    ASSERT_EQ(GetFileAttributesW(wide(state).c_str()), INVALID_FILE_ATTRIBUTES);
    // Confirms that the link really produces the case under test: with ERROR_FILE_NOT_FOUND the
    // state would count as absent and the check below would pass for serial 0. GetLastError has to
    // be asked right after the failed call.
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Serial 11 would be accepted against 0, so the refusal shows that the state was not taken for
    // 0.
    EXPECT_EQ(failureOf([&] { checkFeedSerial(parseFeed(feedFile("serial-11.txt")), folder); }),
              u"Profildatei unlesbar.");
    r3test::unix_shell("test -L '" + unixFolder + "/Update-Stand.txt'");   // nothing stored over it
    r3test::unix_shell("rm -rf '" + unixFolder + "'");
}

TEST(SetupArchive, SizeDigestAndOffer) {
    Text folder = freshDataFolder("setup");
    Text archive = joinPath(folder, u"setup.zip");
    // The content need not be a usable ZIP: the check goes by size, digest and offer.
    writeRaw(archive, "PK\x03\x04 launcher archive");
    Feed f;
    f.launcher = u"0.7.3";
    // Size and digest come from the file just written, so f matches it. Each copy below changes a
    // single field, which ties each refusal to that field.
    f.packageSize = static_cast<std::uint32_t>(readRaw(archive).size());
    f.packageSha256 = fileSha256(archive);
    f.packageExpiry = 4102444800;  // 2100
    // Passes by not throwing.
    verifySetupArchive(archive, f);
    const std::u16string mismatch = u"Die Prüfsumme des Setups stimmt nicht. Das Update wurde abgebrochen.";
    Feed wrongSize = f;
    wrongSize.packageSize += 1;
    Feed wrongHash = f;
    // Picks a digit that surely differs from the present one and is still hexadecimal, so the text
    // keeps its form and just the value is wrong.
    wrongHash.packageSha256[0] = wrongHash.packageSha256[0] == u'0' ? u'1' : u'0';
    Feed expired = f;
    // Zero is the start of 1970, long past.
    expired.packageExpiry = 0;
    Feed notNewer = f;
    notNewer.launcher = u"0.7.2";
    EXPECT_EQ(failureOf([&] { verifySetupArchive(archive, wrongSize); }), mismatch);
    EXPECT_EQ(failureOf([&] { verifySetupArchive(archive, wrongHash); }), mismatch);
    // A missing archive gives the same message as a wrong digest.
    EXPECT_EQ(failureOf([&] { verifySetupArchive(joinPath(folder, u"none.zip"), f); }), mismatch);
    EXPECT_EQ(failureOf([&] { verifySetupArchive(archive, expired); }), u"Update abgelaufen");
    // A launcher version that is no update gives the same message as an expired offer, though its
    // expiry still lies in 2100.
    EXPECT_EQ(failureOf([&] { verifySetupArchive(archive, notNewer); }), u"Update abgelaufen");
}

namespace {
// Paths on the local test server; they serve both as names for net::serve and as the first field
// of a rule line.
const std::string kFeedAt = "/kurvenwart/Rasenko3-HD-Assets/main/launcher/versions3.txt";
const std::string kReleaseAt = "/repos/fxp-rasenko3/R3-Rework/releases/latest";
}  // namespace

TEST(UpdateCheck, FeedAndReleaseFailIndependently) {
    struct Case {
        const char* what;
        std::string feed;     // empty: not served
        std::string release;  // empty: not served
        std::string rules;
        bool feedOk;
        std::u16string feedError, fxpVersion, fxpError;
    };
    // The parsed feed's text is compared with k.feed below, so the served bytes must be exactly
    // these.
    const std::string good = feedFile("serial-12.txt");
    const Case cases[] = {
        {"both good", good, R"({"tag_name": "v1.50"})", "", true, u"", u"1.50", u""},
        {"tag not a version", good, R"({"tag_name":"v1.50-rc"})", "", true, u"", u"", u"Ungültige Versionsangaben"},
        {"tampered feed", feedFile("tampered-12.txt"), R"({"tag_name":"1.49"})", "", false, u"Signatur ungültig", u"1.49", u""},
        {"no feed", "", R"({"tag_name":"1.49"})", "", false, u"Server meldet HTTP 404", u"1.49", u""},
        {"older feed", feedFile("serial-11.txt"), R"({"tag_name":"1.49"})", "", false, u"Ältere Versionsliste abgewiesen", u"1.49", u""},
        {"feed redirected", good, R"({"tag_name":"1.49"})", kFeedAt + "\tredirect\t302\thttps://127.0.0.1:1/x\n", false, u"Server meldet HTTP 302", u"1.49", u""},
        {"feed too long", good + std::string(5000, 'x'), "", "", false, u"Download ist zu groß", u"", u"Server meldet HTTP 404"},
    };
    // One folder for all cases, on purpose: the first case stores serial 12 there, and "older
    // feed" is refused later because of it. The order of the table matters.
    Text folder = freshDataFolder("check");
    for (const Case& k : cases) {
        // Removes what the last case served, so an empty feed or release is answered with 404.
        fs::remove_all(net::root() / "files");
        if (!k.feed.empty()) net::serve(kFeedAt, k.feed);
        if (!k.release.empty()) net::serve(kReleaseAt, k.release);
        // Set in each round, also when empty, so the redirect of one case does not reach the next.
        net::rules(k.rules);
        // Both halves report through one result: the feed may fail while the release version is
        // still filled in, and the other way round.
        UpdateResult r = runUpdateCheck(folder);
        EXPECT_EQ(r.feed.has_value(), k.feedOk) << k.what;
        if (r.feed) {
            EXPECT_EQ(r.feed->text, k.feed) << k.what;
        }
        EXPECT_EQ(r.feedError, k.feedError) << k.what << ": " << toUtf8(r.feedError);
        EXPECT_EQ(r.fxpVersion, k.fxpVersion) << k.what;
        EXPECT_EQ(r.fxpError, k.fxpError) << k.what << ": " << toUtf8(r.fxpError);
    }
}

TEST(UpdateCheck, RunsBesideTheWindowAndPostsWhenDone) {
    // A message-only window stands in for the main window.
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Without a window there would be no receiver for the message the loop below waits for.
    ASSERT_TRUE(window);
    fs::remove_all(net::root() / "files");
    net::serve(kFeedAt, feedFile("serial-12.txt"));
    // The server takes the requests and never answers: only the receive time-out ends them.
    net::rules(kFeedAt + "\thang\n" + kReleaseAt + "\thang\n");
    // Owned by the test: startUpdateCheck puts the running thread into it, and joinable() then
    // serves as the sign that a check is under way.
    std::thread worker;
    ULONGLONG start = GetTickCount64();
    startUpdateCheck(worker, window, freshDataFolder("thread"));
    // The server hangs, so a start that did its requests on this thread would take until the
    // time-out, far beyond 500 ms.
    EXPECT_LT(GetTickCount64() - start, 500u) << "starting the check must not wait for the network";
    EXPECT_TRUE(worker.joinable());
    EXPECT_EQ(updateStatusLabel(worker.joinable(), 0, u"", u""), u"Updates werden geprüft …");
    std::thread::id first = worker.get_id();
    startUpdateCheck(worker, window, u"");  // a second start while one runs does nothing
    // An unchanged id shows that the running thread was not replaced.
    EXPECT_EQ(worker.get_id(), first);

    MSG msg{};
    bool posted = false;
    // Polls for 30 seconds at most, counted from the start, so a message that never comes fails
    // the test instead of blocking it.
    while (!posted && GetTickCount64() - start < 30000) {
        // The filter takes this one message number and leaves others in the queue.
        if (PeekMessageW(&msg, window, kUpdateCheckDoneMessage, kUpdateCheckDoneMessage, PM_REMOVE)) posted = true;
        else Sleep(20);
    }
    // Must stand before the ASSERT: that returns from the test on failure, and destroying a
    // std::thread that is still joinable ends the whole program.
    worker.join();
    ASSERT_TRUE(posted);
    // Fetched after the join, when the worker can no longer write to it.
    UpdateResult r = takeUpdateResult();
    EXPECT_FALSE(r.feed);
    EXPECT_EQ(r.feedError, u"Verbindung fehlgeschlagen");
    EXPECT_EQ(r.fxpError, u"Verbindung fehlgeschlagen");
    // joinable() is false after the join, so the label moves from "being checked" to the open
    // check.
    EXPECT_EQ(updateStatusLabel(worker.joinable(), 0, r.feedError, r.fxpError), u"Updates  ·  Prüfung offen  »");
    DestroyWindow(window);
}
