#pragma once
// The four endpoints of the code-hosting service. Host names and ports are build data
// (table "endpoints"): a release names the service's hosts on port 443, the test world
// names its local server.
#include "launcher/base/text.h"

#include <cstdint>

namespace launcher::updates {

struct Endpoint {
    Text host;
    std::uint16_t port = 443;
    // The URL authority: the host, with ":port" unless the port is the default 443.
    Text authority() const;
};

const Endpoint& webHost();    // release downloads; answers them with a redirect
const Endpoint& assetHost();  // the only permitted redirect target
const Endpoint& rawHost();    // files of a repository branch
const Endpoint& apiHost();    // the release query

// The port of the endpoint whose host is `host` (case-sensitive), else 443.
std::uint16_t portOf(TextView host);

}  // namespace launcher::updates
