// Fuzz target of the FXP patch tables: any bytes as the installer's patch script (after one
// byte choosing the option states). Every section either applies or throws, and a section
// that throws leaves the bytes it was given exactly as they were: the launcher writes the
// files afterwards, so a half-applied section would be a half-patched game.
#include "launcher/base/require.h"
#include "launcher/content/fxp_patch.h"

#include <cstdlib>
#include <string>

using namespace launcher;
using namespace launcher::fxp;

namespace {

template <typename F>
void unchangedOnFailure(std::string& data, F&& f) {
    const std::string before = data;
    try {
        f();
    } catch (const Failure&) {
        if (data != before) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t from = data[0] & 31, to = (data[0] >> 3) & 31;
    const std::string_view script(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string program(4096, '\0');
    for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7);
    for (const char* marker : {"$Exe = @{", "$Rch = @{"}) {
        try {
            const std::string_view s = section(script, marker);
            for (std::size_t expected : {std::size_t(1), std::size_t(2), std::size_t(120)})
                unchangedOnFailure(program, [&] { applyByteSection(program, s, from, to, expected); });
        } catch (const Failure&) {
        }
    }

    std::string payload = std::string("eins\0zwei\0drei\0", 15) + std::string(script.substr(0, 64));
    try {
        const std::string_view s = section(script, "$Saq = @{");
        for (bool installing : {true, false})
            unchangedOnFailure(payload, [&] {
                const std::size_t n = payload.size();
                applyTextSection(payload, s, installing, textPatches(s).size());
                if (payload.size() != n) std::abort();
            });
    } catch (const Failure&) {
    }

    // The whole input as an event text file: decoded and stored again, it is the same file.
    std::string file(script);
    try {
        const std::string decoded = decodeEvents(file);
        std::string again = file;
        encodeEvents(again, decoded);
        if (again != file) std::abort();
    } catch (const Failure&) {
    }
    return 0;
}
