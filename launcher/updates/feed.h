#pragma once
// The signed update feed ("versions3.txt"): its format, the rules that keep a replayed
// older feed or an expired launcher offer from being used, and the newest FXP release tag
// from the service's release query. Platform-free; the signature itself is checked by the
// caller's verifier (CryptoAPI in the Win32 shell, see signature.h).
#include "launcher/base/text.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace launcher::updates {

// The launcher's own version (build data "launcher" "version"): a launcher update is
// offered only when the feed names a newer one. A build without the row counts as 0.0,
// so that any offer can replace it.
Text ownLauncherVersion();

inline constexpr std::size_t kMaxFeedBytes = 4096;
inline constexpr std::size_t kSignatureBytes = 384;

struct Feed {
    std::string text;  // the complete feed as received, signature included
    std::uint32_t balancingId = 0;
    std::uint32_t hdId = 0;
    std::uint32_t serial = 0;
    Text launcher;
    Text hd;
    Text balancing;
    Text ligenreform;
    Text packageSha256;  // empty when no launcher update is offered
    std::uint32_t packageSize = 0;
    std::int64_t packageExpiry = 0;
};

// Big-endian signature (as the feed carries it) over `body`.
using SignatureCheck = std::function<bool(const std::string& body, const std::vector<std::uint8_t>& signature)>;

// Parses and verifies a feed. The signature is checked before any line is read, so that
// nothing of an unsigned feed is ever used. Throws "Ungültige Versionsangaben" or
// "Signatur ungültig".
Feed parseFeed(const std::string& text, const SignatureCheck& verify);

// What the stored serial (absent: 0) makes of a feed: refused ("Ältere Versionsliste
// abgewiesen"), accepted as it is, or accepted with the new serial to be stored.
enum class SerialOutcome { accept, acceptAndStore };
SerialOutcome judgeFeedSerial(std::uint32_t stored, const Feed& feed);

// The serial stored in "Update-Stand.txt": a number of the feed's serial range, or
// "Ungültige Versionsangaben".
std::uint32_t parseStoredSerial(TextView text);

// A launcher update is offered and has not expired at `nowUnixSeconds`.
bool updateOfferedAt(const Feed& feed, std::int64_t nowUnixSeconds);

// The version of the newest FXP release from the release query's JSON answer (its
// "tag_name", without a leading v). Throws "Ungültige Versionsangaben".
Text releaseTagVersion(const std::string& json);

// The update status label of the main window.
Text updateStatusLabel(bool checkRunning, unsigned newStates, const Text& feedError, const Text& fxpError);

}  // namespace launcher::updates
