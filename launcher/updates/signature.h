#pragma once
// The feed's Win32 side: the RSA check with the built-in public key (CryptoAPI), the
// stored serial in the data folder, and the checks before a downloaded launcher archive
// is used.
#include "launcher/updates/feed.h"

namespace launcher::updates {

// PKCS #1 v1.5 / SHA-256 with the built-in 404-byte key blob (build data
// "launcher_public_key"); `signature` big-endian, as the feed carries it. Any failure of
// the provider, the key or the hash counts as a mismatch.
bool verifySignature(const std::string& body, const std::vector<std::uint8_t>& signature);

// parseFeed with verifySignature.
Feed parseFeed(const std::string& text);

// Refuses a feed older than the serial in "<dataFolder>\Update-Stand.txt" ("Ältere
// Versionsliste abgewiesen") and stores a newer serial all-or-nothing.
void checkFeedSerial(const Feed& feed, TextView dataFolder);

// updateOfferedAt with the current time.
bool updateOffered(const Feed& feed);

// Size and SHA-256 of the downloaded archive against the feed, then a still valid offer.
void verifySetupArchive(TextView path, const Feed& feed);

}  // namespace launcher::updates
