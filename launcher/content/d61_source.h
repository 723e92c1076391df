#pragma once
// Which profiles and which files may go into the Bundesliga module D6.1: the source
// profile's state, and the two community files the user picks from disk, each proved by
// its exact size and SHA-256 as it is read.
#include "launcher/base/sha256.h"
#include "launcher/base/text.h"

#include <cstdint>
#include <string>

namespace launcher {

struct Profile;
class FileSeam;

namespace d61 {

// The fixed size and digest of one input (build data table "d61").
struct InputFact {
    std::uint64_t size = 0;
    std::string sha256;  // 64 lower-case hex digits; empty when the build supplies none
};
// "raw_archive" (the RF-Rohfile ZIP) or "banner_program" (R3_25-26.exe). A build without
// the row gives size 0 and no digest, which no file matches.
InputFact inputFact(std::string_view key);

inline constexpr char16_t kRawArchiveMismatch[] =
    u"Die ZIP stimmt nicht mit dem geprüften RF-Rohfile 2026/27 überein. Bitte die unveränderte ZIP aus dem "
    u"RF-Mitgliederbereich wählen.";
inline constexpr char16_t kBannerProgramMismatch[] =
    u"Bitte die unveränderte R3_25-26.exe der Rasenko-Freunde als Bandenquelle wählen.";

// Hashes the bytes of one input as they pass and says at the end whether they were
// exactly the expected file: the streamed readers prove the bytes they used, so a file
// swapped after its first check is still refused.
class InputProof {
public:
    explicit InputProof(InputFact fact);
    void update(const std::uint8_t* data, std::size_t size);
    bool matches();  // once, after the last byte
    std::uint64_t seen() const { return seen_; }

private:
    InputFact fact_;
    std::uint64_t seen_ = 0;
    Sha256 hash_;
};

}  // namespace d61

// May `p` be the source of D6.1? Edition, then D6.1/workshop state, then FXP, then
// Balancing; the first rule that fails throws its message.
void checkD61Source(const Profile& p);
// The same with R1, the program digest of a D6.1 profile without its flag, given.
void checkD61Source(const Profile& p, TextView r1);

// The chosen file is exactly the checked RF-Rohfile 2026/27 / R3_25-26.exe. A link, a
// missing or unreadable file and one of another size or digest all give the input's message.
void checkRawArchive(FileSeam& files, TextView path);
void checkBannerProgram(FileSeam& files, TextView path);
// The same against a given size and digest.
void checkRawArchive(FileSeam& files, TextView path, const d61::InputFact& fact);
void checkBannerProgram(FileSeam& files, TextView path, const d61::InputFact& fact);

}  // namespace launcher
