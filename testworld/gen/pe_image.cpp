#include "testworld/gen/pe_image.h"

#include "testworld/gen/portrait_build.h"
#include "testworld/gen/fxp_release.h"

#include "testworld/gen/random.h"
#include "testworld/gen/nav_engine.h"
#include "testworld/gen/lineup_build.h"
#include "testworld/gen/ui_engine.h"

#include <cstring>
#include <initializer_list>
#include <stdexcept>

namespace testworld {
namespace {

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint32_t kPage = 0x1000;
// The loader stub: imports at 0x2000, code at 0xE100 running through the launch-copy
// instruction at 0xE14C. Both regions are reserved: no other world data may go there.
constexpr std::uint32_t kImportRva = 0x2000;
constexpr std::uint32_t kEntryRva = 0xE100;
constexpr std::uint32_t kLaunchInstructionRva = 0xE14C;
// Filler bytes that a rule-changing installer rewrites in `handPatchedImage`.
constexpr std::uint32_t kHandPatchOffset = 0x200000;
constexpr std::size_t kHandPatchLength = 64;

void putText(Bytes& b, std::size_t at, const char* text) { std::memcpy(&b[at], text, std::strlen(text) + 1); }

// The program's start: like the real game it reads the installation folder its installer
// registered (value "InstalledTo", the text at 0x476BC0, under the key kInstallerKey of
// HKEY_LOCAL_MACHINE) into a stack buffer, an empty text when nothing is registered; loads
// the buffer's address at 0xE14C (the instruction the launch copy turns into
// `lea ecx,[0x84FEFC]`, the text ".") and pushes it; then it hands that folder to the
// stand-in game's logic: `int r3_game_main(const char* folder)` of "R3Game.dll" beside
// the program, whose result becomes the exit code. Without that library the program ends
// at once with exit code 0.
void writeLoaderStub(Bytes& b) {
    const std::uint32_t imp = kImportRva;
    const std::uint32_t ilt = imp + 0x40, iat = imp + 0x60, regIlt = imp + 0x50, regIat = imp + 0x70;
    const std::uint32_t names[4] = {imp + 0x80, imp + 0xA0, imp + 0xC0, imp + 0xE0};
    const std::uint32_t dllName = imp + 0x100, gameDll = imp + 0x120, gameEntry = imp + 0x140, registryKey = imp + 0x160,
                        regDllName = imp + 0x180;
    std::memset(&b[imp], 0, 0x200);
    put32(b, imp + 0, ilt);
    put32(b, imp + 12, dllName);
    put32(b, imp + 16, iat);
    put32(b, imp + 20, regIlt);
    put32(b, imp + 32, regDllName);
    put32(b, imp + 36, regIat);
    for (int i = 0; i < 3; ++i) {
        put32(b, ilt + 4 * i, names[i]);
        put32(b, iat + 4 * i, names[i]);
    }
    put32(b, regIlt, names[3]);
    put32(b, regIat, names[3]);
    putText(b, names[0] + 2, "LoadLibraryA");
    putText(b, names[1] + 2, "GetProcAddress");
    putText(b, names[2] + 2, "ExitProcess");
    putText(b, names[3] + 2, "RegGetValueA");
    putText(b, dllName, "KERNEL32.dll");
    putText(b, regDllName, "ADVAPI32.dll");
    putText(b, gameDll, "R3Game.dll");
    putText(b, gameEntry, "r3_game_main");
    putText(b, registryKey, kInstallerKey);

    auto va = [](std::uint32_t rva) { return kImageBase + rva; };
    Bytes code;
    auto op = [&](std::initializer_list<std::uint8_t> bytes) { code.insert(code.end(), bytes); };
    auto imm = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) code.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    op({0x55, 0x89, 0xE5});                    // push ebp; mov ebp,esp
    op({0x81, 0xEC}), imm(0x420);              // sub esp,0x420
    op({0xC7, 0x45, 0xFC}), imm(0x400);        // mov dword [ebp-4],0x400  (buffer size)
    op({0x8D, 0x45, 0xFC, 0x50});              // lea eax,[ebp-4]; push eax
    op({0x8D, 0x85, 0xE4, 0xFB, 0xFF, 0xFF});  // lea eax,[ebp-0x41C]  (the folder buffer)
    op({0x50});                                // push eax
    op({0x6A, 0x00});                          // push 0 (no type wanted)
    op({0x6A, 0x02});                          // push RRF_RT_REG_SZ
    op({0x68}), imm(va(kInstalledToOffset));   // push "InstalledTo"
    op({0x68}), imm(va(registryKey));          // push the installer's key
    op({0x68}), imm(0x80000002);               // push HKEY_LOCAL_MACHINE
    op({0xFF, 0x15}), imm(va(regIat));         // call [RegGetValueA]
    op({0x85, 0xC0, 0x74, 0x07});              // test eax,eax; jz read
    op({0xC6, 0x85, 0xE4, 0xFB, 0xFF, 0xFF, 0x00});  // mov byte [ebp-0x41C],0  (nothing registered)
    const std::uint32_t jmpAt = kEntryRva + static_cast<std::uint32_t>(code.size());
    op({0xE9}), imm(kLaunchInstructionRva - (jmpAt + 5));  // read: jmp 0xE14C
    if (kEntryRva + code.size() > kLaunchInstructionRva) throw std::logic_error("loader stub too long");
    std::memset(&b[kEntryRva], 0xCC, kLaunchInstructionRva - kEntryRva);
    std::memcpy(&b[kEntryRva], code.data(), code.size());

    // From the launch instruction on (its 12 bytes are the launch pattern itself).
    code.clear();
    op({0x8D, 0x8D, 0xE4, 0xFB, 0xFF, 0xFF});  // lea ecx,[ebp-0x41C]
    op({0x51});                                // push ecx        (the folder)
    op({0xB9}), imm(0x8E2BA0);                 // mov ecx,0x8E2BA0
    op({0x68}), imm(va(gameDll));              // push "R3Game.dll"
    op({0xFF, 0x15}), imm(va(iat));            // call [LoadLibraryA]
    op({0x85, 0xC0, 0x74, 0x19});              // test eax,eax; jz none
    op({0x68}), imm(va(gameEntry));            // push "r3_game_main"
    op({0x50});                                // push eax
    op({0xFF, 0x15}), imm(va(iat + 4));        // call [GetProcAddress]
    op({0x85, 0xC0, 0x74, 0x09});              // test eax,eax; jz none
    op({0xFF, 0xD0});                          // call eax        (folder on the stack)
    op({0x50});                                // push eax
    op({0xFF, 0x15}), imm(va(iat + 8));        // call [ExitProcess]
    op({0x6A, 0x00});                          // none: push 0
    op({0xFF, 0x15}), imm(va(iat + 8));        // call [ExitProcess]
    std::memcpy(&b[kLaunchInstructionRva], code.data(), code.size());
}

}  // namespace

const std::vector<BytePattern>& launchPatterns() {
    static const std::vector<BytePattern> patterns = {
        {"code", 0xE14C, {0x8D, 0x8D, 0xE4, 0xFB, 0xFF, 0xFF, 0x51, 0xB9, 0xA0, 0x2B, 0x8E, 0x00},
         {0x8D, 0x0D, 0xFC, 0xFE, 0x84, 0x00}},
        {"dot", 0x44FEFC, {0x2E, 0x00}, {}},
        {"registry_value", kInstalledToOffset, {'I', 'n', 's', 't', 'a', 'l', 'l', 'e', 'd', 'T', 'o', 0x00}, {}},
    };
    return patterns;
}

std::uint32_t peChecksum(const Bytes& file) {
    std::uint32_t sum = 0;
    const std::size_t n = file.size();
    for (std::size_t i = 0; i < n; i += 2) {
        if (i == kChecksumOffset || i == kChecksumOffset + 2) continue;
        std::uint32_t word = file[i];
        if (i + 1 < n) word |= static_cast<std::uint32_t>(file[i + 1]) << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return (sum & 0xFFFF) + static_cast<std::uint32_t>(n);
}

void storePeChecksum(Bytes& file) { put32(file, kChecksumOffset, peChecksum(file)); }

Bytes plainProgramImage(std::uint64_t seed, const std::string& label, std::size_t size) {
    constexpr std::size_t kHeaders = 512;
    if (size < 8 * kHeaders || size % kHeaders != 0) throw std::invalid_argument("plainProgramImage: size");
    Bytes b(size);
    Random filler(seed, label);
    filler.fill(b.data() + kHeaders, size - kHeaders);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, 0x40);
    std::memcpy(&b[0x40], "PE\0\0", 4);
    const std::size_t coff = 0x44, optional = coff + 20;
    put16(b, coff + 0, 0x014C);   // i386
    put16(b, coff + 2, 1);        // one section
    put16(b, coff + 16, 0xE0);    // optional header size
    put16(b, coff + 18, 0x010F);  // executable, 32-bit, relocations and symbols stripped
    put16(b, optional + 0, 0x010B);
    put32(b, optional + 28, kImageBase);
    put32(b, optional + 32, kPage);
    put32(b, optional + 36, static_cast<std::uint32_t>(kHeaders));
    put32(b, optional + 56, static_cast<std::uint32_t>((size + kPage - kHeaders + kPage - 1) / kPage * kPage));
    put32(b, optional + 60, static_cast<std::uint32_t>(kHeaders));  // SizeOfHeaders
    put16(b, optional + 68, 2);                                    // GUI subsystem
    put32(b, optional + 92, 16);
    const std::size_t section = optional + 0xE0;
    std::memcpy(&b[section], ".data\0\0\0", 8);
    put32(b, section + 8, static_cast<std::uint32_t>(size - kHeaders));   // virtual size
    put32(b, section + 12, kPage);                                        // RVA
    put32(b, section + 16, static_cast<std::uint32_t>(size - kHeaders));  // raw size
    put32(b, section + 20, static_cast<std::uint32_t>(kHeaders));         // raw offset
    put32(b, section + 36, 0xC0000040);                                   // initialised, read, write
    return b;
}

Bytes gameImage(std::size_t size, std::uint64_t fillSeed, std::uint32_t timeStamp) {
    Bytes b(size);
    Random filler(fillSeed, "game-image");
    filler.fill(b.data() + kPage, size - kPage);

    // DOS header and stub area (zero), e_lfanew.
    b[0] = 'M';
    b[1] = 'Z';
    put16(b, 0x02, 0x90);
    put16(b, 0x04, 3);
    put16(b, 0x08, 4);
    put16(b, 0x0C, 0xFFFF);
    put16(b, 0x10, 0xB8);
    put16(b, 0x18, 0x40);
    put32(b, 0x3C, kPeHeaderOffset);
    static const char stub[] = "This program cannot be run in DOS mode.\r\r\n$";
    std::memcpy(&b[0x4E], stub, sizeof stub - 1);

    const std::size_t pe = kPeHeaderOffset;
    std::memcpy(&b[pe], "PE\0\0", 4);
    const std::size_t coff = pe + 4;
    put16(b, coff + 0, 0x014C);   // i386
    put16(b, coff + 2, 1);        // one section
    put32(b, coff + 4, timeStamp);
    put16(b, coff + 16, 0xE0);    // optional header size
    put16(b, coff + 18, 0x010F);  // executable, 32-bit, relocations and symbols stripped

    // The section maps the whole page-aligned part of the file; the bytes after the
    // last full page are an overlay, as a file size that is no page multiple needs.
    const std::uint32_t rawSize = static_cast<std::uint32_t>((size - kPage) / kPage * kPage);
    const std::uint32_t virtualSize = kImageEnd - kImageBase - kPage;

    const std::size_t opt = coff + 20;
    put16(b, opt + 0, 0x010B);  // PE32
    b[opt + 2] = 6;             // linker version
    put32(b, opt + 4, rawSize);  // size of code
    put32(b, opt + 8, rawSize);  // size of initialised data
    put32(b, opt + 12, virtualSize - rawSize);
    put32(b, opt + 16, kEntryRva);
    put32(b, opt + 20, kPage);  // base of code
    put32(b, opt + 24, kPage);  // base of data
    put32(b, opt + 28, kImageBase);
    put32(b, opt + 32, kPage);  // section alignment
    put32(b, opt + 36, kPage);  // file alignment
    put16(b, opt + 40, 4);      // OS version
    put16(b, opt + 48, 4);      // subsystem version
    put32(b, opt + 56, kImageEnd - kImageBase);  // size of image
    put32(b, opt + 60, kPage);                   // size of headers
    put32(b, opt + 64, 0);                       // checksum, below
    put16(b, opt + 68, 2);                       // Windows GUI
    put32(b, opt + 72, 0x100000);
    put32(b, opt + 76, 0x1000);
    put32(b, opt + 80, 0x100000);
    put32(b, opt + 84, 0x1000);
    put32(b, opt + 92, 16);  // data directories: imports and their address table
    put32(b, opt + 96 + 8, kImportRva);
    put32(b, opt + 96 + 12, 60);
    put32(b, opt + 96 + 12 * 8, kImportRva + 0x60);
    put32(b, opt + 96 + 12 * 8 + 4, 24);

    const std::size_t sec = opt + 0xE0;
    std::memcpy(&b[sec], ".text\0\0\0", 8);
    put32(b, sec + 8, virtualSize);
    put32(b, sec + 12, kPage);
    put32(b, sec + 16, rawSize);
    put32(b, sec + 20, kPage);
    put32(b, sec + 36, 0xE00000E0);  // code, data, uninitialised data; read, write, execute

    writeLoaderStub(b);
    writeFxpProgramBytes(b);

    for (const BytePattern& p : launchPatterns()) std::memcpy(&b[p.offset], p.required.data(), p.required.size());
    writeUiEngine(b);
    writePortraitBuild(b);
    writeNavEngine(b);
    writeLineupBuild(b);
    storePeChecksum(b);
    return b;
}

Bytes handPatchedImage(const Bytes& original, std::uint64_t seed) {
    Bytes b = original;
    Random r(seed, "hand-patch");
    for (std::size_t i = 0; i < kHandPatchLength; ++i) b[kHandPatchOffset + i] ^= static_cast<std::uint8_t>(r.next() | 1);
    storePeChecksum(b);
    return b;
}

}  // namespace testworld
