/*
 * Collects the bodies of blocking netGet requests in memory. A sink appends each block to a local
 * buffer, which is returned once the request has succeeded; a Failure unwinds it, so no caller
 * sees a partial body. The base, module and package downloads also keep a DownloadFlag object
 * alive for as long as the request runs.
 */
#include "launcher/base/require.h"
#include "launcher/updates/endpoints.h"
#include "launcher/updates/fetch.h"
#include "launcher/updates/net_get.h"

namespace launcher {

namespace {
template <class Out>
updates::ByteSink appendTo(Out& out) {
    // The sink holds a reference, so the container must outlive the netGet call; the callers here
    // pass a local and finish the request before returning it.
    return [&out](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); };
}
}  // namespace

namespace updates {

std::string textGet(TextView host, TextView path, std::uint32_t limit, const NetStop* stop) {
    std::string out;
    // Short mode: redirects are not followed, and the body must be 1 to limit bytes within the
    // short time bounds.
    netGet(host, path, limit, appendTo(out), false, 0, kNetTimes, stop);
    return out;
}

std::vector<std::uint8_t> baseRange(std::uint32_t offset, std::uint32_t length) {
    DownloadFlag busy(hdFileDownloadInProgress);
    std::vector<std::uint8_t> out;
    out.reserve(length);
    // With offset 1000 and length 500 the request is for bytes 1000-1499 and must yield exactly
    // 500. Offset 0 sends no range, so the whole body must then fit into length.
    netGet(webHost().host, kBasePackPath, length, appendTo(out), true, offset);
    return out;
}

std::vector<std::uint8_t> downloadSetup(TextView version, std::uint32_t size) {
    std::vector<std::uint8_t> out;
    netGet(rawHost().host, setupArchivePath(version), size, appendTo(out), true, 0);
    return out;
}

}  // namespace updates

namespace modules {

std::vector<std::uint8_t> downloadArchive(long long id) {
    Text path = modArchivePath(id);
    DownloadFlag busy(modPackageDownloadInProgress);
    std::vector<std::uint8_t> out;
    updates::netGet(updates::webHost().host, path, kModArchiveLimit, appendTo(out), true, 0);
    return out;
}

std::vector<std::uint8_t> githubPart(long long id, std::uint64_t offset, std::uint32_t length) {
    Text path = modArchivePath(id);
    DownloadFlag busy(modPackageDownloadInProgress);
    std::vector<std::uint8_t> out;
    out.reserve(length);
    updates::netGet(updates::webHost().host, path, length, appendTo(out), true, offset);
    return out;
}

}  // namespace modules

namespace fxp {

std::vector<std::uint8_t> downloadPackage(TextView version, std::uint32_t expectedSize) {
    DownloadFlag busy(modPackageDownloadInProgress);
    std::vector<std::uint8_t> out;
    // expectedSize is a ceiling here: a longer body throws, while a shorter one is returned, so an
    // exact size is the caller's check.
    updates::netGet(updates::webHost().host, packagePath(version), expectedSize, appendTo(out), true, 0);
    return out;
}

}  // namespace fxp

namespace bundesliga {

std::vector<std::uint8_t> downloadModule() {
    DownloadFlag busy(modPackageDownloadInProgress);
    std::vector<std::uint8_t> out;
    updates::netGet(updates::rawHost().host, kModulePath, kModuleLimit, appendTo(out), true, 0);
    return out;
}

std::vector<std::uint8_t> fetchModule() {
    std::vector<std::uint8_t> archive = downloadModule();
    // netGet bounds the body already; the module's own rule is stated here as well.
    require(archive.size() <= kModuleLimit, u"Unpassendes oder beschädigtes Mod-Paket.");
    return archive;
}

}  // namespace bundesliga

}  // namespace launcher
