// The world's game program really runs under Wine: its loader stub reads the installation
// folder its installer registered and hands it to the game logic in R3Game.dll, and a
// launch copy patched by the launch table hands over "." instead. Its image checksum is the
// one imagehlp computes.
#include "launcher/base/require.h"
#include "launcher/base/text.h"

#include "builddata/build_data.h"
#include "tests/support/installer_registry.h"
#include "tests/support/test_env.h"

#include <windows.h>
#include <imagehlp.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace launcher;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// A file that cannot be opened gives an empty vector, not an error; a missing "game-folder.txt"
// therefore shows up as a failed text comparison in the test.
Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
// The temporary stream is closed at the end of the statement, so the file is complete before the
// caller checks or starts it. An existing file is replaced.
void writeAll(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}
// Little-endian: the bytes 78 56 34 12 give 0x12345678. The top byte is widened to unsigned before
// the shift, since as an int a value from 0x80 up would reach the sign bit. The caller must have
// at + 3 inside b.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// A missing field and one that is not valid hex both give an empty result, which the test asserts
// against for the required patterns.
Bytes hexField(std::string_view key, std::size_t field) {
    const auto v = build_data::value("launch_patch", key, field);
    const auto bytes = v ? build_data::hexBytes(*v) : std::nullopt;
    return bytes ? Bytes(bytes->begin(), bytes->end()) : Bytes{};
}
std::size_t numberField(std::string_view key, std::size_t field) {
    const auto v = build_data::value("launch_patch", key, field);
    return v ? std::stoul(std::string(*v)) : 0;
}

// Runs `exe` with `dir` as working folder; its exit code, or -1.
long run(const fs::path& exe, const fs::path& dir) {
    std::wstring cmd = L"\"" + exe.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.wstring().c_str(), &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

// Returns the sum computed from the file, not the one stored in its header; 0 stands for a file
// that could not be mapped.
DWORD imagehlpChecksum(const fs::path& p) {
    DWORD header = 0, computed = 0;
    std::wstring w = p.wstring();
    return MapFileAndCheckSumW(w.data(), &header, &computed) == CHECKSUM_SUCCESS ? computed : 0;
}

// The standard checksum, as the launch copy needs it after the patch.
std::uint32_t checksum(const Bytes& b, std::size_t field) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < b.size(); i += 2) {
        // The stored checksum is left out of its own sum. It covers two 16-bit words, and i only
        // takes even values, so this works for an even field offset such as 392.
        if (i == field || i == field + 2) continue;
        sum += b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
        // Folds the carry back into the low 16 bits: 0xFFFF + 2 is 0x10001 and becomes 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<std::uint32_t>(b.size());
}

}  // namespace

TEST(WorldProgram, HandsTheRegisteredFolderToTheGameAndTheLaunchCopyHandsOverTheWorkingFolder) {
    const fs::path bin = r3test::binaryDir();
    const fs::path dir = bin / ("world-program-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const char* edition : {"gog", "cd"}) {
        SCOPED_TRACE(edition);
        const fs::path original = bin / "world" / "installations" / edition / "rasenko3.exe";
        Bytes exe = readAll(original);
        ASSERT_GE(exe.size(), numberField("size", 1));
        ASSERT_LE(exe.size(), numberField("size", 2));
        const std::size_t field = numberField("checksum", 1);
        ASSERT_EQ(field, 392u);
        EXPECT_EQ(imagehlpChecksum(original), u32(exe, field));

        // Without the game logic beside it the program ends at once, cleanly.
        fs::remove(dir / "rasenko3.exe");
        fs::copy_file(original, dir / "rasenko3.exe");
        fs::remove(dir / "R3Game.dll");
        EXPECT_EQ(run(dir / "rasenko3.exe", dir), 0);

        // The program itself hands over what its installer registered, and an empty text
        // when that is missing or unusable for its 1,024-byte buffer.
        fs::copy_file(bin / "testworld-probe" / "R3Game.dll", dir / "R3Game.dll");
        const DWORD number = 7;
        const std::wstring tooLong(1100, L'x');
        struct Case {
            const char* what;
            DWORD type;
            std::wstring text;  // REG_SZ data; empty with REG_NONE: nothing registered
            std::string handed;
        } cases[] = {
            {"registered", REG_SZ, L"C:\\GOG Games\\RASENKO 3", "C:\\GOG Games\\RASENKO 3"},
            {"another folder", REG_SZ, L"D:\\Spiele\\R3", "D:\\Spiele\\R3"},
            {"nothing registered", REG_NONE, L"", ""},
            {"a number instead of a text", REG_DWORD, L"", ""},
            {"longer than the buffer", REG_SZ, tooLong, ""},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            r3test::InstallerRegistry registry;
            if (c.type == REG_SZ) {
                ASSERT_TRUE(registry.registerFolder(c.text));
            }
            if (c.type == REG_DWORD) {
                ASSERT_TRUE(registry.write(REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4));
            }
            if (c.type == REG_NONE) registry.remove();
            fs::remove(dir / "game-folder.txt");
            EXPECT_EQ(run(dir / "rasenko3.exe", dir), 7);
            const Bytes folder = readAll(dir / "game-folder.txt");
            EXPECT_EQ(std::string(folder.begin(), folder.end()), c.handed);
        }

        // The launch copy: every required pattern present, the code bytes replaced, the
        // checksum corrected.
        for (const char* key : {"code", "dot", "registry_value"}) {
            const Bytes required = hexField(key, 2);
            const std::size_t at = numberField(key, 1);
            ASSERT_FALSE(required.empty()) << key;
            EXPECT_TRUE(std::equal(required.begin(), required.end(), exe.begin() + at)) << key;
        }
        const Bytes written = hexField("code", 3);
        std::copy(written.begin(), written.end(), exe.begin() + numberField("code", 1));
        const std::uint32_t sum = checksum(exe, field);
        for (int i = 0; i < 4; ++i) exe[field + i] = static_cast<unsigned char>(sum >> (8 * i));
        writeAll(dir / "RF-Profil-test.exe", exe);
        EXPECT_EQ(imagehlpChecksum(dir / "RF-Profil-test.exe"), sum);
        fs::remove(dir / "game-folder.txt");
        r3test::InstallerRegistry registry;
        ASSERT_TRUE(registry.registerFolder(L"C:\\GOG Games\\RASENKO 3"));
        EXPECT_EQ(run(dir / "RF-Profil-test.exe", dir), 7);
        const Bytes dot = readAll(dir / "game-folder.txt");
        EXPECT_EQ(std::string(dot.begin(), dot.end()), ".");
        fs::remove(dir / "RF-Profil-test.exe");
    }
    fs::remove_all(dir);
}
