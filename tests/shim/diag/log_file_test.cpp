// Opening and renaming log files next to Unix links under Wine: a link, dangling or not,
// is never written, emptied, created through or renamed, and a plain file behaves as
// the mode asks. Links are made on the Unix side.
#include "shim/diag/log_file.h"

#include "tests/shim/text_files.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace fs = std::filesystem;
using r3test::read_text;

namespace {

// How the name under test is prepared before the operation; the switch inside the test builds each
// state from nothing.
enum class at { plain, link, dangling, absent, in_linked_folder };
// The first three are passed to diag_open_file as its modes, while rename goes to diag_rename_file
// and yields a different status type.
enum class op { keep, truncate, fresh, rename };

// Both status enums are kept as int so that one table can hold opening and renaming; expect has a
// meaning only together with operation.
struct row {
    at state;
    op operation;
    int expect;  // diag_file_status or diag_rename_status, by operation
    const char* content_after;  // of the named file as Win32 reads it; nullptr: absent
};

// Used for failure messages; the return after the switch covers a value outside the enum.
const char* state_name(at s) {
    switch (s) {
    case at::plain: return "plain";
    case at::link: return "link";
    case at::dangling: return "dangling";
    case at::absent: return "absent";
    case at::in_linked_folder: return "in linked folder";
    }
    return "?";
}

// Converted once so that rows and results compare as plain ints. link and rename_link stay apart
// because they come from different enums and need not be equal.
constexpr int opened = static_cast<int>(diag_file_status::opened);
constexpr int failed = static_cast<int>(diag_file_status::failed);
constexpr int link = static_cast<int>(diag_file_status::link);
constexpr int renamed = static_cast<int>(diag_rename_status::renamed);
constexpr int missing = static_cast<int>(diag_rename_status::missing);
constexpr int rename_link = static_cast<int>(diag_rename_status::link);

}  // namespace

TEST(LogFile, LinksAreLeftAloneAndPlainFilesFollowTheMode) {
    // fresh succeeds on an absent name and fails on an existing plain file, whose old text must
    // survive. A dangling link is reported as link when opened but as missing when renamed.
    const row rows[] = {
        {at::plain, op::keep, opened, "old"},
        {at::plain, op::truncate, opened, ""},
        {at::plain, op::fresh, failed, "old"},
        {at::plain, op::rename, renamed, nullptr},
        {at::link, op::keep, link, "canary"},
        {at::link, op::truncate, link, "canary"},
        {at::link, op::fresh, link, "canary"},
        {at::link, op::rename, rename_link, "canary"},
        {at::dangling, op::keep, link, nullptr},
        {at::dangling, op::truncate, link, nullptr},
        {at::dangling, op::fresh, link, nullptr},
        {at::dangling, op::rename, missing, nullptr},
        {at::absent, op::keep, opened, ""},
        {at::absent, op::fresh, opened, ""},
        {at::absent, op::rename, missing, nullptr},
        // A folder reached through a folder link is where the game lives, not a detour.
        {at::in_linked_folder, op::truncate, opened, ""},
    };
    const fs::path root = r3test::binaryDir() / "shim-diag-tests" / "log-file";
    int n = 0;
    for (const row& r : rows) {
        // The operation appears as its number, so a plain file opened with fresh reads "plain op
        // 2".
        std::string what = std::string(state_name(r.state)) + " op " + std::to_string(static_cast<int>(r.operation));
        const fs::path base = root / std::to_string(n++);
        // Cleared on the Unix side because an earlier run leaves links behind, and before the
        // folders are made, so that each row starts empty.
        r3test::unix_shell("rm -rf '" + r3test::unix_path(base) + "'");
        const fs::path dir = base / "game", outside = base / "outside";
        fs::create_directories(dir);
        fs::create_directories(outside);
        // The temporary stream closes at the end of the statement, so the canary is complete
        // before anything links to it.
        std::ofstream(outside / "canary.txt", std::ios::binary) << "canary";
        fs::path named = dir / "r3hd.log";
        switch (r.state) {
        case at::plain: std::ofstream(named, std::ios::binary) << "old"; break;
        case at::link: r3test::make_unix_link(outside / "canary.txt", named); break;
        // made.txt does not exist: an open that followed the link would create it in the outside
        // folder, where the listing below finds it.
        case at::dangling: r3test::make_unix_link(outside / "made.txt", named); break;
        case at::absent: break;
        case at::in_linked_folder:
            // The log itself is a plain file and only its parent is a link, so truncating through
            // "via" must succeed.
            std::ofstream(dir / "r3hd.log", std::ios::binary) << "old";
            r3test::make_unix_link(dir, base / "via");
            named = base / "via" / "r3hd.log";
            break;
        }
        int got = -1;
        if (r.operation == op::rename) {
            wchar_t reached[MAX_PATH + 16] = {};
            got = static_cast<int>(diag_rename_file(named.c_str(), (dir / "moved.log").c_str(), &reached));
            // Only a live link has its target checked; for a dangling one nothing is asserted
            // about the reported path.
            if (r.state == at::link) {
                EXPECT_NE(std::wstring(reached).find(L"canary.txt"), std::wstring::npos) << what;
            }
        } else {
            diag_file_mode mode = r.operation == op::keep       ? diag_file_mode::keep
                                  : r.operation == op::truncate ? diag_file_mode::truncate
                                                                : diag_file_mode::fresh;
            diag_file_result res = diag_open_file(named.c_str(), GENERIC_WRITE, FILE_SHARE_READ, 0, mode);
            got = static_cast<int>(res.status);
            // Checked in both directions: an opened status comes with a usable handle, and a
            // refusal leaves none to close.
            EXPECT_EQ(res.handle != INVALID_HANDLE_VALUE, res.status == diag_file_status::opened) << what;
            // Closed before the content is read back, so that the check does not depend on sharing
            // the file with a writer.
            if (res.handle != INVALID_HANDLE_VALUE) CloseHandle(res.handle);
            if (r.state == at::link) {
                EXPECT_NE(std::wstring(res.reached).find(L"canary.txt"), std::wstring::npos) << what;
            }
        }
        EXPECT_EQ(got, r.expect) << what;
        // An empty string is compared as content, while nullptr asks for absence. fs::exists
        // follows links, so a dangling link counts as absent even where the link itself remains.
        if (r.content_after)
            EXPECT_EQ(read_text(named), r.content_after) << what;
        else
            EXPECT_FALSE(fs::exists(named)) << what;
        // Outside, only the canary, as it was.
        std::set<std::string> names;
        // Directory order is unspecified; collecting the names in a set makes the comparison
        // independent of it.
        for (const auto& e : fs::directory_iterator(outside)) names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"canary.txt"}) << what;
        EXPECT_EQ(read_text(outside / "canary.txt"), "canary") << what;
    }
}
