#pragma once
// `r3tool feed`: writes an update feed from its fields and signs it with a private key,
// for releases and for the test world (which also needs feeds that must be refused).
#include "tools/r3tool/keys.h"

#include <string>
#include <vector>

namespace r3tool {

extern const char* const kFeedUsage;

// r3tool feed KEY.pem OUT SERIAL LAUNCHER HD BALANCING LIGENREFORM BALANCING-ID HD-ID PACKAGE [VARIANT]
// PACKAGE is "-" or "SIZE SHA256 EXPIRY" (one argument). VARIANT makes a feed that the
// launcher must refuse: "crlf" (lines end in CR LF, validly signed), "tampered" (one body
// byte changed after signing), "upperhex" (signature in capitals).
int runFeedCommand(const std::vector<std::string>& args);

// The signature line that follows the signed body: "signature " + lower-case hex + LF.
std::string signatureLine(const Bytes& signature);

}  // namespace r3tool
