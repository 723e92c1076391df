#pragma once
// File ends of the archive readers (Win32 shell): exact-size and bounded whole-file
// reads, replacing writes, and the block reader writing into a folder.
#include "launcher/content/block_reader.h"
#include "launcher/content/readers.h"

namespace launcher {

// A regular file that passes the path check and holds exactly `size` bytes, read
// completely; else "Falsche Dateigröße oder Lesefehler: " + path.
Bytes readFileExact(TextView path, std::uint64_t size);

// A whole package or game program: 385 to 134,217,728 bytes, read completely; else
// "Unpassendes oder beschädigtes Mod-Paket.".
Bytes readFileWhole(TextView path);

// Creates `path` with `bytes`. An existing entry must be a regular file that can be
// deleted ("Datei im neuen Profil gesperrt."); it is deleted first.
void writeFileReplacing(TextView path, const Bytes& bytes);

// The same without the check: an existing file that cannot be deleted surfaces as
// "Neue Datei nicht anlegbar: " + path from the creation.
void writeFileReplacingQuietly(TextView path, const Bytes& bytes);

// readBlocks writing each entry to folder + "\" + name and proving its SHA-256.
void readBlocksIntoFolder(const Bytes& container, const std::vector<BlockEntry>& entries, TextView folder,
                          const BlockMessages& messages);

}  // namespace launcher
