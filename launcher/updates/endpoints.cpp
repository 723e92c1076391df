#include "launcher/updates/endpoints.h"

#include "builddata/build_data.h"
#include "launcher/base/require.h"

#include <array>
#include <charconv>
#include <string>

namespace launcher::updates {

namespace {

// Read once; a build without a complete endpoint table is a broken build, and every
// network call then fails with the connection message instead of guessing a host.
Endpoint load(std::string_view name) {
    Endpoint e;
    auto host = build_data::value("endpoints", name, 1);
    auto port = build_data::value("endpoints", name, 2);
    if (host) e.host = fromUtf8(*host);
    unsigned p = 0;
    if (port && std::from_chars(port->data(), port->data() + port->size(), p).ec == std::errc() && p > 0 && p < 65536)
        e.port = static_cast<std::uint16_t>(p);
    return e;
}

const std::array<Endpoint, 4>& all() {
    static const std::array<Endpoint, 4> table = {load("web"), load("asset"), load("raw"), load("api")};
    return table;
}

}  // namespace

Text Endpoint::authority() const { return port == 443 ? host : host + u":" + decimal(port); }

const Endpoint& webHost() { return all()[0]; }
const Endpoint& assetHost() { return all()[1]; }
const Endpoint& rawHost() { return all()[2]; }
const Endpoint& apiHost() { return all()[3]; }

std::uint16_t portOf(TextView host) {
    for (const Endpoint& e : all())
        if (!e.host.empty() && e.host == host) return e.port;
    return 443;
}

}  // namespace launcher::updates
