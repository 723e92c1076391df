#pragma once
// The named fetch operations over `netGet`: which host, path and limit each download of
// the launcher uses, and the two shared flags the progress screen reads for its step label.
#include "launcher/base/text.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace launcher {

// 1 while a mod-package download runs ("Mod-Paket von GitHub laden").
extern std::atomic<int> modPackageDownloadInProgress;
// 1 while one HD base-pack chunk is fetched ("Fehlende HD-Dateien von GitHub laden").
extern std::atomic<int> hdFileDownloadInProgress;

// Holds a flag at 1 for its lifetime, resetting it when the download ends in any way.
class DownloadFlag {
public:
    explicit DownloadFlag(std::atomic<int>& flag) : flag_(flag) { flag_.exchange(1); }
    ~DownloadFlag() { flag_.exchange(0); }
    DownloadFlag(const DownloadFlag&) = delete;
    DownloadFlag& operator=(const DownloadFlag&) = delete;

private:
    std::atomic<int>& flag_;
};

namespace updates {
class NetStop;
inline constexpr std::uint32_t kFeedLimit = 4096;
inline constexpr std::uint32_t kReleaseQueryLimit = 262144;
extern const char16_t kFeedPath[];
extern const char16_t kReleaseQueryPath[];
extern const char16_t kBasePackPath[];

Text setupArchivePath(TextView version);

// Short-mode text answer (feed, release query); `stop` can end it from another thread.
std::string textGet(TextView host, TextView path, std::uint32_t limit, const NetStop* stop = nullptr);
// Exactly `length` bytes of the HD base pack at `offset`; offset 0 is the whole file,
// bounded by length. Holds the HD flag while the chunk is fetched.
std::vector<std::uint8_t> baseRange(std::uint32_t offset, std::uint32_t length);
// The launcher update archive of `version`, at most `size` bytes.
std::vector<std::uint8_t> downloadSetup(TextView version, std::uint32_t size);
}  // namespace updates

namespace modules {
inline constexpr std::uint32_t kModArchiveLimit = 134283264;  // 128 MiB + 64 KiB
// "/kurvenwart/Rasenko3-HD-Assets/releases/download/mods-1/" + id + ".zip"; an id of 0
// or less is refused ("Ungültige Versionsangaben").
Text modArchivePath(long long id);
// The whole mod archive `id` (the member is taken out by the package reader).
std::vector<std::uint8_t> downloadArchive(long long id);
// `length` bytes of the mod archive at `offset` (0: the whole archive, bounded by length).
std::vector<std::uint8_t> githubPart(long long id, std::uint64_t offset, std::uint32_t length);
}  // namespace modules

namespace fxp {
Text packagePath(TextView version);
// The FXP release archive of `version`, at most its expected size.
std::vector<std::uint8_t> downloadPackage(TextView version, std::uint32_t expectedSize);
}  // namespace fxp

namespace bundesliga {
inline constexpr std::uint32_t kModuleLimit = 65536;
extern const char16_t kModulePath[];
std::vector<std::uint8_t> downloadModule();
// The D6.1 module archive from the raw-file host, at most kModuleLimit bytes (a longer
// body fails as every bounded download of `netGet` does).
std::vector<std::uint8_t> fetchModule();
}  // namespace bundesliga

}  // namespace launcher
