// The runtime and detail logs on real files under Wine.
#include "shim/diag/detail_log.h"
#include "shim/diag/log_format.h"
#include "shim/diag/runtime_log.h"

#include "tests/shim/text_files.h"
#include "tests/support/test_env.h"
#include "tests/support/unix_shell.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using r3test::count_of;
using r3test::read_text;

namespace {

fs::path fresh_dir(const std::string& name) {
    fs::path dir = r3test::binaryDir() / "shim-diag-tests" / name;
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

TEST(RuntimeLog, RotatesAtOneMebibyteKeepingTwoPreviousFiles) {
    fs::path dir = fresh_dir("rotation");
    diag_runtime_log log;
    ASSERT_TRUE(log.open(dir.c_str(), "rot", "label"));
    std::string filler(3000, 'r');
    // About 3.1 KB a line: 2.5 MiB of lines fill the current file twice over.
    for (int i = 0; i < 850; ++i) log.log("INFO", "fill", "%04d %s", i, filler.c_str());
    for (const char* name : {"rot.s0.log", "rot.s0.1.log", "rot.s0.2.log"}) {
        ASSERT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_LE(fs::file_size(dir / name), 1048576u) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "rot.s0.3.log"));
    EXPECT_GT(fs::file_size(dir / "rot.s0.1.log"), 1048576u - 4096u) << "rotated only when full";
    // The newest lines are in the current file, the oldest kept ones in .2.log.
    EXPECT_NE(read_text(dir / "rot.s0.log").find("stage=fill 0849 "), std::string::npos);
    EXPECT_EQ(read_text(dir / "rot.s0.2.log").find("stage=fill 0849 "), std::string::npos);
    EXPECT_NE(read_text(dir / "rot.s0.2.log").find("stage=session.begin component=label location=preferred"),
              std::string::npos);
}

TEST(RuntimeLog, FourSlotsAndTheFifthGetsNone) {
    fs::path dir = fresh_dir("slots");
    std::unique_ptr<diag_runtime_log> logs[5];
    for (int i = 0; i < 5; ++i) {
        logs[i] = std::make_unique<diag_runtime_log>();
        EXPECT_EQ(logs[i]->open(dir.c_str(), "slot", "x"), i < 4) << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fs::path(logs[i]->path()).filename().string(), "slot.s" + std::to_string(i) + ".log");
    EXPECT_FALSE(logs[4]->is_open());
    logs[4]->log("INFO", "nowhere", "dropped");  // no log: nothing happens, nothing fails
    // A freed slot is taken again, rotating what its previous owner wrote.
    logs[2].reset();
    diag_runtime_log again;
    ASSERT_TRUE(again.open(dir.c_str(), "slot", "again"));
    EXPECT_EQ(fs::path(again.path()).filename().string(), "slot.s2.log");
    EXPECT_TRUE(fs::exists(dir / "slot.s2.1.log"));
}

TEST(RuntimeLog, OpeningRules) {
    fs::path dir = fresh_dir("opening");
    diag_runtime_log bad_name;
    EXPECT_FALSE(bad_name.open(dir.c_str(), "two words", "x"));
    EXPECT_FALSE(bad_name.open(dir.c_str(), "ok", "x")) << "opening is tried once";

    // A folder that does not exist: the log goes to TEMP\R3HD.
    diag_runtime_log temp;
    ASSERT_TRUE(temp.open((dir / "missing").c_str(), "r3hd-opening-test", "x"));
    wchar_t temp_path[MAX_PATH];
    GetTempPathW(MAX_PATH, temp_path);
    EXPECT_EQ(fs::path(temp.path()).parent_path(), fs::path(temp_path) / "R3HD");
    EXPECT_NE(read_text(temp.path()).find("location=TEMP\\R3HD "), std::string::npos);
}

TEST(RuntimeLog, ALinkInAnySlotIsPassedOver) {
    // A link in the game folder's slot sends the log to TEMP\R3HD; a link there as well
    // (here the sidecar of slot 0) costs only that slot. Nothing is written through either.
    // Cleared on the Unix side first: the standard library's removal cannot get rid of
    // a file link under Wine (its delete reaches the target and the link stays).
    r3test::unix_shell("rm -rf '" + r3test::unix_path(r3test::binaryDir() / "shim-diag-tests" / "links") + "'");
    fs::path dir = fresh_dir("links");
    fs::path outside = r3test::binaryDir() / "shim-diag-tests" / "links-outside";
    r3test::unix_shell("rm -rf '" + r3test::unix_path(outside) + "'");
    fs::create_directories(outside);
    std::ofstream(outside / "canary.txt", std::ios::binary) << "canary";
    wchar_t temp_path[MAX_PATH];
    GetTempPathW(MAX_PATH, temp_path);
    const fs::path temp = fs::path(temp_path) / "R3HD";
    const std::string component = "r3hd-link-test-" + std::to_string(GetCurrentProcessId());
    fs::create_directories(temp);
    r3test::make_unix_link(outside / "canary.txt", dir / (component + ".s0.log"));
    r3test::make_unix_link(outside / "canary.txt", temp / (component + ".s0.crash.log"));

    diag_runtime_log log;
    ASSERT_TRUE(log.open(dir.c_str(), component.c_str(), "x"));
    EXPECT_EQ(fs::path(log.path()), temp / (component + ".s1.log"));
    EXPECT_FALSE(std::wstring(log.crash_path()).empty()) << "slot 1 has its sidecar";
    log.log("INFO", "after", "a line");
    std::string text = read_text(log.path());
    EXPECT_NE(text.find("location=TEMP\\R3HD "), std::string::npos);
    EXPECT_EQ(count_of(text, "level=WARN stage=log-link refused path="), 1u) << text;
    EXPECT_NE(text.find(component + ".s0.log reached=\\\\?\\"), std::string::npos) << "the first link found";
    EXPECT_EQ(read_text(outside / "canary.txt"), "canary");
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    r3test::unix_shell("rm -f '" + r3test::unix_path(temp) + "/" + component + ".s'*");
}

TEST(RuntimeLog, LinesKeepTheLastErrorAndAreSanitised) {
    fs::path dir = fresh_dir("lines");
    diag_runtime_log log;
    ASSERT_TRUE(log.open(dir.c_str(), "lines", "x"));
    SetLastError(1234);
    log.log("level=with space", "stage", "value=%d", 7);
    EXPECT_EQ(GetLastError(), 1234u);
    log.error("open-failed", ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetLastError(), 1234u);
    log.modules();
    EXPECT_EQ(GetLastError(), 1234u);
    std::string message(5000, 'm');
    log.log("INFO", "long", "%s", message.c_str());
    std::string text = read_text(log.path());
    EXPECT_NE(text.find(" level=level_with_space stage=stage value=7\r\n"), std::string::npos);
    EXPECT_NE(text.find(" level=ERROR stage=open-failed win32=2 hex=0x00000002 message="), std::string::npos);
    EXPECT_NE(text.find(" stage=modules.begin current-process module map limit=128\r\n"), std::string::npos);
    EXPECT_NE(text.find(" stage=modules.end count="), std::string::npos);
    EXPECT_NE(text.find(" truncated=no\r\n"), std::string::npos);
    EXPECT_NE(text.find(" stage=long " + std::string(3199, 'm') + " [truncated]\r\n"), std::string::npos);
}

// A scene change rewrites the module map; only its end line may wait for the disk.
TEST(RuntimeLog, ModuleMapReachesTheDiskWithOneFlush) {
    fs::path dir = fresh_dir("flushes");
    diag_runtime_log log;
    ASSERT_TRUE(log.open(dir.c_str(), "flushes", "x"));
    std::uint64_t before = log.flushes();
    log.modules();
    std::string text = read_text(log.path());
    ASSERT_GT(count_of(text, " stage=module name="), 3u);  // the test program, ntdll, kernel32, ...
    EXPECT_EQ(log.flushes() - before, 1u);

    before = log.flushes();
    log.log("INFO", "DDRAW.CreateSurface", "burst");
    log.log("INFO", "sgl_InitScreen", "ENTER");
    log.log("WARN", "module", "not part of a map");
    EXPECT_EQ(log.flushes() - before, 2u);
}

TEST(DetailLog, CapCountsCrLfAndFailuresAreCopied) {
    fs::path dir = fresh_dir("detail");
    ASSERT_TRUE(diag_open(dir.c_str(), "detailtest", "x"));  // the process log receives the copies
    r3_log_stream stream;
    ASSERT_TRUE(r3_log_create(stream, (dir / "r3hd.log").c_str()));
    SetLastError(77);
    r3_log(&stream, "R3 HD 1.0.28.1 startup; attach=0 error=102 logical640x480 output1024x768\n");
    r3_log(&stream, "fine error=0\n");
    EXPECT_EQ(GetLastError(), 77u);
    std::string line(98, 'd');
    for (int i = 0; i < 22000; ++i) r3_log(&stream, "%s\n", line.c_str());
    r3_log_close(stream);
    EXPECT_EQ(fs::file_size(dir / "r3hd.log"), 2097152u);
    std::string detail = read_text(dir / "r3hd.log");
    EXPECT_EQ(detail.find("R3 HD 1.0.28.1 startup; attach=0 error=102 logical640x480 output1024x768\r\nfine error=0\r\n"), 0u);
    std::string runtime = read_text(diag_path());
    EXPECT_EQ(count_of(runtime, "level=WARN stage=renderer-detail R3 HD 1.0.28.1 startup; attach=0 error=102"), 1u);
    EXPECT_EQ(count_of(runtime, "fine error=0"), 0u);
    r3_log(nullptr, "dropped but copied: failed\n");
    EXPECT_EQ(count_of(read_text(diag_path()), "dropped but copied: failed"), 1u);
}

namespace {
LONG CALLBACK continue_after_raise(EXCEPTION_POINTERS* info) {
    // The raised test exceptions are continuable: carry on after RaiseException.
    std::uint32_t code = info->ExceptionRecord->ExceptionCode;
    return code == 0xC0000005u || code == 0xE0000001u ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}
}  // namespace

TEST(CrashNotes, CriticalCodesOnlyAndTheSidecarCap) {
    fs::path dir = fresh_dir("crash");
    diag_runtime_log log;
    ASSERT_TRUE(log.open(dir.c_str(), "crash", "x"));
    ASSERT_TRUE(log.enable_crash());
    PVOID own = AddVectoredExceptionHandler(0, continue_after_raise);
    SetLastError(4321);
    RaiseException(0xE0000001u, 0, 0, nullptr);  // not a critical code: no note
    RaiseException(0xC0000005u, 0, 0, nullptr);
    EXPECT_EQ(GetLastError(), 4321u);
    std::string one = read_text(log.crash_path());
    EXPECT_EQ(count_of(one, "\r\n"), 1u) << one;
    EXPECT_NE(one.find(" code=0xc0000005 "), std::string::npos);
    for (int i = 0; i < 600; ++i) RaiseException(0xC0000005u, 0, 0, nullptr);
    RemoveVectoredExceptionHandler(own);
    std::size_t size = fs::file_size(log.crash_path());
    EXPECT_LE(size, 65536u);
    EXPECT_GT(size, 65536u - 200u) << "notes are written until the next would pass the cap";
    std::string all = read_text(log.crash_path());
    EXPECT_EQ(all.size() % one.size(), 0u) << "only whole notes";
}

TEST(RuntimeLog, InventoryHashesListedFilesAndSaysWhatItSkips) {
    // A game folder so deep that only the shorter names of the list fit below 260
    // characters: "gl.cfg" fits, "DDrawCompatOverlay-rasenko3.ini" does not.
    fs::path base = fresh_dir("inventory");
    std::wstring deep = base.wstring() + L"\\";
    const std::size_t folder_length = 240;  // with the backslash that follows
    ASSERT_LT(deep.size() + 2, folder_length);
    fs::path dir = base / std::wstring(folder_length - 1 - deep.size(), L'i');
    ASSERT_EQ(dir.wstring().size() + 1, folder_length);
    fs::create_directories(dir);
    std::ofstream(dir / "rasenko3.exe", std::ios::binary) << "abc";
    std::ofstream(dir / "gl.cfg", std::ios::binary) << "";
    fs::create_directories(dir / "D3D_Dll.dll");  // a folder where a file is expected

    diag_runtime_log log;
    ASSERT_TRUE(log.open(base.c_str(), "inv", "x"));
    SetLastError(999);
    log.inventory(dir.c_str());
    EXPECT_EQ(GetLastError(), 999u);
    std::string text = read_text(log.path());
    for (const char* line : {
             " level=INFO stage=file name=rasenko3.exe size=3 "
             "sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad stable-during-read=yes\r\n",
             " level=INFO stage=file name=gl.cfg size=0 "
             "sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855 stable-during-read=yes\r\n",
             " level=WARN stage=file name=D3D_Dll.dll skipped-reparse-or-directory\r\n",
             " level=INFO stage=file name=R3REAL.dll unavailable win32=2\r\n",
             " level=WARN stage=file name=DDrawCompatOverlay-rasenko3.ini path-too-long\r\n",
             " level=INFO stage=inventory root=",
             " level=INFO stage=system process-bits=32 ",
         })
        EXPECT_EQ(count_of(text, line), 1u) << line;
    // Every name of the fixed list is reported exactly once, and nothing else.
    EXPECT_EQ(count_of(text, " stage=file name="), diag_inventory_file_count);
}
