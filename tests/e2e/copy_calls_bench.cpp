// Where a file copy's time goes under Wine, call kind by call kind (run by
// tools/bench-profile-copy.sh; not a ctest entry). Copies every file below SOURCE into
// TARGET on one thread with the Win32 calls of the file seam's checked copy, each timed on
// its own, and times beside them, on the same handles, the calls it does not make (marked
// "not made"): the handle information it used to ask for, the attribute tag, the name
// without the drive, attributes set by name, the read that only finds the end. Then the
// floor of any copy through Win32 under Wine: the same files opened, asked for their
// information and their place, and an empty target created and both closed, on as many
// threads as the seam copies with, without a byte moved (that is the wineserver's share).
//   copy_calls_bench SOURCE TARGET
#include "tests/support/bench_clock.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using r3bench::now;
using r3bench::seconds;

// Times add up in seconds and calls are counted beside them, so the mean per call is worked out
// only when the table is printed.
struct Kind {
    const char* name;
    double sum = 0;
    unsigned long calls = 0;
};

// Each value is an index into kinds, so the order here must match the table's rows. The order also
// carries meaning: main adds everything from k_info on to the "not made" total, so a new call of
// the real copy belongs before k_info. k_count stays last because it sizes the table.
enum {
    k_list, k_mkdir, k_open_in, k_basic, k_standard, k_final, k_open_out, k_read, k_write, k_times, k_close_out,
    k_close_in, k_info, k_tag, k_name, k_eof, k_attr_name, k_count
};
// A row forgotten here still compiles: the rows after it shift to the wrong kind and the last name
// stays null.
Kind kinds[k_count] = {{"listing (FindFirstFileEx/FindNextFile/FindClose)"},
                       {"CreateDirectoryW"},
                       {"CreateFileW source"},
                       {"FileBasicInfo (times, attributes)"},
                       {"FileStandardInfo (size)"},
                       {"GetFinalPathNameByHandleW (the link test)"},
                       {"CreateFileW target"},
                       {"ReadFile"},
                       {"WriteFile"},
                       {"SetFileInformationByHandle (times, attributes)"},
                       {"CloseHandle target"},
                       {"CloseHandle source"},
                       {"not made: GetFileInformationByHandle"},
                       {"not made: FileAttributeTagInfo"},
                       {"not made: FileNameInfo"},
                       {"not made: ReadFile that only finds the end"},
                       {"not made: SetFileAttributesW by name"}};

// Runs f once between two clock readings and hands its result back, so a call can be wrapped where
// it stands; f must therefore return a value. The sums are plain variables without a lock, which
// is why only the one-threaded copy uses this and requests_only does not.
template <typename F>
auto timed(int kind, F&& f) {
    const LARGE_INTEGER a = now();
    auto r = f();
    kinds[kind].sum += seconds(a, now());
    ++kinds[kind].calls;
    return r;
}

// One buffer of 1 MiB serves all files, so no file pays for an allocation, and its size caps a
// single read.
std::vector<char> buffer(1 << 20);
unsigned long files = 0;
// Filled by copy_file and walked by requests_only, whose threads only read it, so it must be
// complete before they start.
std::vector<std::pair<std::wstring, std::wstring>> pairs;

// Every file's requests of a copy without its bytes, on `threads` threads.
double requests_only(unsigned threads) {
    // fetch_add gives each index to exactly one thread, so no file is requested twice and a slow
    // file holds up only its own thread.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < pairs.size();) {
            HANDLE in = CreateFileW(pairs[i].first.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (in == INVALID_HANDLE_VALUE) continue;
            FILE_BASIC_INFO basic{};
            GetFileInformationByHandleEx(in, FileBasicInfo, &basic, sizeof basic);
            wchar_t path[1024];
            GetFinalPathNameByHandleW(in, path, 1024, FILE_NAME_NORMALIZED);
            // The copy has already created the plain target name and CREATE_NEW fails on an
            // existing file, hence the suffix.
            HANDLE out = CreateFileW((pairs[i].second + L".leer").c_str(), GENERIC_WRITE | DELETE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            if (out != INVALID_HANDLE_VALUE) {
                // A zero time or zero attributes in FILE_BASIC_INFO means "leave as it is", so
                // only the write time is set here.
                FILE_BASIC_INFO kept{};
                kept.LastWriteTime = basic.LastWriteTime;
                SetFileInformationByHandle(out, FileBasicInfo, &kept, sizeof kept);
                CloseHandle(out);
            }
            CloseHandle(in);
        }
    };
    const LARGE_INTEGER a = now();
    std::vector<std::thread> helpers;
    // The calling thread works too, so one helper fewer is started: for 4 threads, three helpers.
    // The measured time includes starting and joining them.
    for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers) t.join();
    return seconds(a, now());
}
// Counts what ReadFile delivered.
unsigned long long bytes = 0;

void copy_file(const std::wstring& from, const std::wstring& to) {
    HANDLE in = timed(k_open_in, [&] {
        return CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    });
    if (in == INVALID_HANDLE_VALUE) return;
    FILE_BASIC_INFO basic{};
    timed(k_basic, [&] { return GetFileInformationByHandleEx(in, FileBasicInfo, &basic, sizeof basic); });
    FILE_STANDARD_INFO standard{};
    timed(k_standard, [&] { return GetFileInformationByHandleEx(in, FileStandardInfo, &standard, sizeof standard); });
    wchar_t path[1024];
    timed(k_final, [&] { return GetFinalPathNameByHandleW(in, path, 1024, FILE_NAME_NORMALIZED); });
    BY_HANDLE_FILE_INFORMATION info{};
    timed(k_info, [&] { return GetFileInformationByHandle(in, &info); });
    FILE_ATTRIBUTE_TAG_INFO tag{};
    timed(k_tag, [&] { return GetFileInformationByHandleEx(in, FileAttributeTagInfo, &tag, sizeof tag); });
    // FileNameInfo fills a structure that starts with a 32-bit length, so the raw bytes need an
    // alignment.
    alignas(8) unsigned char name[4096];
    timed(k_name, [&] { return GetFileInformationByHandleEx(in, FileNameInfo, name, sizeof name); });
    HANDLE out = timed(k_open_out, [&] {
        return CreateFileW(to.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    });
    if (out != INVALID_HANDLE_VALUE) {
        // Asking for one byte more than the size lets the first read show the end. A file of 10
        // bytes asks for 11, gets 10 and is done after one read. An empty file asks for 1 and gets
        // 0, so nothing is written. From 1 MiB on the buffer size is the limit, and a file of
        // exactly 1 MiB needs a second read that returns 0.
        const auto chunk = static_cast<DWORD>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(standard.EndOfFile.QuadPart) + 1, buffer.size()));
        for (;;) {
            DWORD got = 0;
            if (!timed(k_read, [&] { return ReadFile(in, buffer.data(), chunk, &got, nullptr); }) || got == 0) break;
            bytes += got;
            DWORD put = 0;
            timed(k_write, [&] { return WriteFile(out, buffer.data(), got, &put, nullptr); });
            if (got < chunk) break;
        }
        DWORD none = 0;
        // The loop has left the file position at the end, so this measures the extra read that the
        // short-read test above saves.
        timed(k_eof, [&] { return ReadFile(in, buffer.data(), chunk, &none, nullptr); });
        FILE_BASIC_INFO kept{};
        kept.CreationTime = basic.CreationTime;
        kept.LastAccessTime = basic.LastAccessTime;
        kept.LastWriteTime = basic.LastWriteTime;
        // Set after the last write, since a later write would move the write time again.
        timed(k_times, [&] { return SetFileInformationByHandle(out, FileBasicInfo, &kept, sizeof kept); });
        timed(k_close_out, [&] { return CloseHandle(out); });
        timed(k_attr_name, [&] { return SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_ARCHIVE); });
    }
    // Reached without a target as well, so the source handle is closed and the file still counts
    // and joins pairs.
    timed(k_close_in, [&] { return CloseHandle(in); });
    ++files;
    pairs.emplace_back(from, to);
}

// Creates the folder before anything below it, because CreateDirectoryW makes only the last part
// of a path. The listing is collected completely before the first copy, so its time holds no
// copying and no search handle stays open during the recursion.
void copy_tree(const std::wstring& from, const std::wstring& to) {
    timed(k_mkdir, [&] { return CreateDirectoryW(to.c_str(), nullptr); });
    std::vector<std::pair<std::wstring, bool>> entries;
    const LARGE_INTEGER a = now();
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileExW((from + L"\\*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr,
                                FIND_FIRST_EX_LARGE_FETCH);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring n = d.cFileName;
            // Following "." or ".." would recurse without end.
            if (n != L"." && n != L"..") entries.emplace_back(n, (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
        } while (FindNextFileW(h, &d));
        FindClose(h);
    }
    kinds[k_list].sum += seconds(a, now());
    // One call here means one whole folder, however many entries it has.
    ++kinds[k_list].calls;
    for (const auto& [n, folder] : entries) {
        if (folder) copy_tree(from + L"\\" + n, to + L"\\" + n);
        else copy_file(from + L"\\" + n, to + L"\\" + n);
    }
}

std::wstring wide(const char* s) {
    // With length -1 the count includes the closing null: "ab" gives 3, so the string gets 2
    // characters. A failed conversion gives 0 and an empty string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    return w;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: copy_calls_bench SOURCE TARGET\n");
        return 2;
    }
    const LARGE_INTEGER a = now();
    copy_tree(wide(argv[1]), wide(argv[2]));
    const double whole = seconds(a, now());
    double made = 0, not_made = 0;
    // Picks the sum to add to: kinds 0 to 11 go to made, 12 to 16 to not_made.
    for (int k = 0; k < k_count; ++k) (k >= k_info ? not_made : made) += kinds[k].sum;
    std::printf("%lu files, %.0f MB, one thread: %.3f s in all, of it %.3f s in the calls the copy makes and %.3f s in"
                " the calls it does not make\n",
                files, static_cast<double>(bytes) / 1e6, whole, made, not_made);
    std::printf("%-50s %8s %9s %9s\n", "call", "calls", "seconds", "us/call");
    for (const Kind& k : kinds)
        if (k.calls)
            std::printf("%-50s %8lu %9.3f %9.1f\n", k.name, k.calls, k.sum, 1e6 * k.sum / static_cast<double>(k.calls));
    // Must follow copy_tree, which fills the list of files and creates the target folders.
    const double floor4 = requests_only(4);
    // The time per file is elapsed time divided by files, not the time one thread spends: 2 s for
    // 10000 files prints 200 us, while each of the four threads spends about 800 us on a file.
    std::printf("the same files without their bytes (open, information, place, empty target, times, two closes) on 4"
                " threads: %.3f s, %.1f us a file\n", floor4, 1e6 * floor4 / static_cast<double>(pairs.size()));
    return 0;
}
