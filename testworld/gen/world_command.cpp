/*
 * Parses the arguments of "r3tool world" into an Options value, builds the test world in memory
 * and writes it to the output folder. The first argument is that folder; the rest are read as
 * option and value pairs, with files loaded as they are met. Building starts only once the whole
 * command line is accepted, so a bad argument leaves the output folder untouched. Errors go to
 * stderr and give exit code 1.
 */
#include "testworld/gen/world_command.h"

#include "testworld/gen/world.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace testworld {
namespace {

int fail(const std::string& msg) {
    std::fprintf(stderr, "r3tool world: %s\n", msg.c_str());
    return 1;
}

bool readFile(const std::string& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// "NAME=FILE" -> name and the file's bytes.
bool assignment(const std::string& arg, std::string& name, Bytes& bytes, std::string& error) {
    // Splits at the first '=', so the file path may itself contain one: "a=b=c" gives name "a" and
    // file "b=c".
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
        error = "expected NAME=FILE, got '" + arg + "'";
        return false;
    }
    name = arg.substr(0, eq);
    if (!readFile(arg.substr(eq + 1), bytes)) {
        error = "cannot read " + arg.substr(eq + 1);
        return false;
    }
    return true;
}

}  // namespace

int runWorldCommand(const std::vector<std::string>& args) {
    if (args.empty()) return fail("usage: r3tool world OUT [--seed N] [--part NAME=FILE] [--add REL=FILE]");
    Options o;
    const std::string out = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& opt = args[i];
        if (i + 1 >= args.size()) return fail("missing value after " + opt);
        const std::string& value = args[++i];
        std::string name, error;
        Bytes bytes;
        if (opt == "--seed") {
            // Eighteen digits at most always fit in 64 bits, so stoull cannot throw; the digit
            // test also rejects a sign, which stoull would accept.
            if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
                return fail("--seed takes a decimal number");
            o.seed = std::stoull(value);
        } else if (opt == "--part") {
            if (!assignment(value, name, bytes, error)) return fail(error);
            const auto names = partNames();
            if (std::find(names.begin(), names.end(), name) == names.end()) return fail("no part named " + name);
            // A repeated name replaces the earlier file.
            o.parts[name] = std::move(bytes);
        } else if (opt == "--add") {
            // assignment() refuses an empty name, which keeps front() below valid. The added
            // slashes let one search find ".." at either end too: "a/.." becomes "/a/../".
            if (!assignment(value, name, bytes, error)) return fail(error);
            // Added files land inside each installation: refuse anything that climbs out.
            if (name.front() == '/' || name.find('\\') != std::string::npos || ("/" + name + "/").find("/../") != std::string::npos)
                return fail("--add needs a plain relative path with '/' separators");
            o.added[name] = std::move(bytes);
        } else {
            return fail("unknown option " + opt);
        }
    }
    const World w = buildWorld(o);
    if (auto err = writeWorld(w, out); !err.empty()) return fail(err);
    return 0;
}

}  // namespace testworld
