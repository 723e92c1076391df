/*
 * Replaces the shim D3D_Dll.dll in a game folder with the build from the launcher's resource and
 * moves the record to the new HD version. The record, the file on disk and the resource are all
 * checked before the old shim is deleted, and the new file is hashed from disk afterwards.
 */
#include "launcher/content/font_test.h"

#include "launcher/base/require.h"
#include "launcher/base/sha256.h"
#include "launcher/content/mod_package.h"
#include "launcher/install/path_safety.h"

namespace launcher {

namespace {

// The digest of a file read through the seam; empty when it cannot be read whole.
Text digestOf(FileSeam& files, TextView path) {
    Sha256 hash;
    // The limit is 1 GiB (2 to the power of 30 bytes).
    const ReadStatus s = files.readFile(path, 1u << 30, [&](std::string_view piece) {
        hash.update(piece.data(), piece.size());
    });
    if (s != ReadStatus::ok) return {};
    const std::string h = hexOf(hash.finish());
    return Text(h.begin(), h.end());
}

Text checksumMessage() {
    return u"Prüfsumme stimmt nicht: D3D_Dll.dll\nBitte ein neues Profil aus einer sauberen Installation anlegen.";
}

}  // namespace

bool fontTestApplies(const Profile& r) {
    return r.hdMode && r.hdVersion == u"1.0.28" && r.hdDigest == referenceDigest(kRefHd1028);
}

void fontTest(FileSeam& files, Profile& record, TextView game,
              const std::function<std::optional<Bytes>(int)>& resource) {
    require(fontTestApplies(record), u"Der Schrift-Test benötigt HD 1.0.28.");
    const Text shim = joinPath(game, u"D3D_Dll.dll");
    checkSafePath(files, shim);
    require(digestOf(files, shim) == record.hdDigest, checksumMessage());
    const std::optional<Bytes> build = resource ? resource(kFontTestResource) : std::nullopt;
    // This must come before the deletion: without a usable resource the old shim stays in place.
    require(build.has_value() && !build->empty(), modules::kPackageBroken);
    const Text failure = u"Neue Datei nicht anlegbar: " + shim;
    require(files.deleteFile(shim), failure);
    require(files.writeNewFile(shim, std::string(build->begin(), build->end())), failure);
    // The record changes before the last check, so after a throw from there the caller must
    // discard the record.
    record.hdVersion = u"1.0.28.1";
    record.hdDigest = referenceDigest(kRefHd10281);
    require(digestOf(files, shim) == record.hdDigest, checksumMessage());
}

}  // namespace launcher
