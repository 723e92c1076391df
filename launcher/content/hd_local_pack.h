#pragma once
// The HD base from a local pack: the pack's entries read in order, unpacked and hashed in
// memory on worker threads, and written in inventory order by the calling thread, which
// alone touches the file seam (so a fault injected at the n-th call hits the same file
// every time). At most a few entries are in memory at once, whatever the pack's size.
#include "launcher/base/text.h"
#include "launcher/content/hd_inventory.h"
#include "launcher/content/hd_pack_files.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace launcher {

// Writes the resource's bytes to `target` (parents created, create-new) after they matched
// the resource table's digest.
void installHdResource(const HdSources& s, const HdResourceFile& res, TextView target);

// Every inventory record from the last `localPack` bytes of `source`, after those bytes
// matched the pack digest ("HD-Paket beschädigt."). Throws the finished message of the first record that fails, in
// inventory order.
void installFromLocalPack(const HdSources& s, TextView game, TextView source, std::uint64_t localPack);

// The number of threads that unpack entries: the processors less the writing thread,
// at least one and at most eight (a 32-bit process keeps about 12 MiB per worker).
std::size_t hdUnpackWorkers();

// "Prüfsumme stimmt nicht: " + leaf of `path` + the advice of a clean installation: the
// message of a file whose digest is wrong.
Text hdChecksumMessage(TextView path);
// Throws hdChecksumMessage(path) unless `bytes` hash to `expected`.
void requireBytesSha256(const std::string& bytes, TextView expected, TextView path);

}  // namespace launcher
