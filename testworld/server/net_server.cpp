// The test world's stand-in for the code-hosting service: a small HTTPS server on the
// loopback addresses of the endpoint table, serving the files of one folder. Tests steer
// it per path through "rules.tsv" in that folder (read at every request), and read what
// it was asked in "requests.log" (path, Range, Host, User-Agent). It ends by itself after --lifetime seconds, so a test
// that dies never leaves it behind.
//
//   r3netserver --root DIR --state DIR [--lifetime SECONDS] [--ready FILE]
//
// --state holds the test CA and the server key and certificate (made on first use; the
// CA certificate also as ca.der for the Wine prefix's Root store).
//
// rules.tsv: PATH TAB ACTION [TAB ARG...]; PATH is compared with the request path,
// query included. Actions:
//   redirect CODE LOCATION   answer CODE with this Location
//   status CODE              answer CODE with a short body
//   norange                  ignore Range, answer 200 with the whole file
//   contentrange TEXT        answer 206 with this Content-Range (body: the asked range)
//   extra N                  send N bytes more than the file or range
//   cut N                    announce the whole body, send N bytes less and close
//   empty                    answer 200 with an empty body
//   stall MS [N]             send the body one byte every MS milliseconds (after its
//                            first N bytes at once)
//   hang                     read the request and answer nothing for 60 s
//   drip STAGE MS            send the answer from STAGE on one byte every MS milliseconds:
//                            status (the whole answer), headers (after the status line),
//                            body (after the head)
//   endless WHAT [N]         never finish: headers (endless header lines of N bytes,
//                            default 4096), line (one header line that never ends), chunk
//                            (chunked body, one chunk of size FFFFFFFF that never ends),
//                            chunkline (a chunk-size line that never ends)
//
// The handshake comes before any path: rules for it are keyed by "@" and the loopback
// address the connection came to (each endpoint has its own):
//   @127.0.0.2 TAB drip TAB handshake TAB MS   send the TLS handshake one byte every MS ms
//
// Endless and dripping answers stop when the client goes away, and after 120 s at most.
#include "builddata/build_data.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path gRoot;
std::mutex gLogMutex;

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "r3netserver: %s\n", what.c_str());
    ERR_print_errors_fp(stderr);
    std::exit(1);
}

std::string readAll(const fs::path& p, bool& ok) {
    std::ifstream in(p, std::ios::binary);
    ok = static_cast<bool>(in);
    return ok ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// ---- certificates ------------------------------------------------------------------

EVP_PKEY* newKey() {
    EVP_PKEY* k = EVP_RSA_gen(2048);
    if (!k) die("key generation failed");
    return k;
}

void addExt(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) die(std::string("extension ") + value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* newCert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuerKey) {
    X509* c = X509_new();
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial);
    X509_gmtime_adj(X509_getm_notBefore(c), -86400L);
    X509_gmtime_adj(X509_getm_notAfter(c), 3650L * 86400L);
    X509_set_pubkey(c, key);
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Rasenko3 HD test world"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
    return c;
}

void writePem(const fs::path& p, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) die("cannot write " + p.string());
    if (cert) PEM_write_X509(f, cert);
    if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

// Loopback names and addresses of the endpoint table, for the listening sockets and the
// server certificate's subject alternative names.
struct Endpoints {
    std::set<std::string> names;
    int port = 0;
};

Endpoints endpoints() {
    Endpoints e;
    const build_data::Table* t = build_data::table("endpoints");
    if (!t) die("no endpoint table in the build data");
    for (const auto& row : t->rows) {
        e.names.insert(std::string(row.field(1)));
        int port = std::atoi(std::string(row.field(2)).c_str());
        if (e.port && port != e.port) die("the endpoints use more than one port");
        e.port = port;
    }
    return e;
}

bool isAddress(const std::string& s) {
    in_addr a;
    return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

void makeCertificates(const fs::path& state, const Endpoints& ep) {
    fs::create_directories(state);
    EVP_PKEY* caKey = newKey();
    X509* ca = newCert(caKey, "Rasenko3 HD Test CA", 1, nullptr, nullptr);
    addExt(ca, ca, NID_basic_constraints, "critical,CA:TRUE");
    addExt(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign");
    addExt(ca, ca, NID_subject_key_identifier, "hash");
    if (!X509_sign(ca, caKey, EVP_sha256())) die("CA signing");

    EVP_PKEY* key = newKey();
    X509* cert = newCert(key, "localhost", 2, ca, caKey);
    std::string san;
    for (const auto& n : ep.names) {
        if (!san.empty()) san += ",";
        // Addresses as both forms: clients differ in which one they compare.
        san += isAddress(n) ? "IP:" + n + ",DNS:" + n : "DNS:" + n;
    }
    addExt(cert, ca, NID_subject_alt_name, san.c_str());
    addExt(cert, ca, NID_basic_constraints, "critical,CA:FALSE");
    addExt(cert, ca, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExt(cert, ca, NID_ext_key_usage, "serverAuth");
    addExt(cert, ca, NID_authority_key_identifier, "keyid");
    if (!X509_sign(cert, caKey, EVP_sha256())) die("server signing");

    writePem(state / "server.pem", cert, key);
    unsigned char* der = nullptr;
    int n = i2d_X509(ca, &der);
    std::ofstream(state / "ca.der", std::ios::binary).write(reinterpret_cast<char*>(der), n);
    OPENSSL_free(der);
    writePem(state / "ca.pem", ca, nullptr);
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
}

// ---- requests ----------------------------------------------------------------------

struct Request {
    std::string method, path, range, host, agent;
};

struct Rule {
    std::string action;
    std::vector<std::string> args;
};

Rule ruleFor(const std::string& path) {
    bool ok = false;
    std::string text = readAll(gRoot / "rules.tsv", ok);
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Written by Windows programs in text mode: lines may end in CR LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t s = 0;
        for (;;) {
            std::size_t t = line.find('\t', s);
            f.push_back(line.substr(s, t - s));
            if (t == std::string::npos) break;
            s = t + 1;
        }
        if (f.size() >= 2 && f[0] == path) return Rule{f[1], std::vector<std::string>(f.begin() + 2, f.end())};
    }
    return {};
}

void logRequest(const Request& r) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::ofstream(gRoot / "requests.log", std::ios::app) << r.path << '\t' << r.range << '\t' << r.host << '\t' << r.agent << '\n';
}

bool sendAll(SSL* ssl, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        int n = SSL_write(ssl, s.data() + done, static_cast<int>(std::min<std::size_t>(s.size() - done, 1 << 20)));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool readRequest(SSL* ssl, Request& r) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > 65536) return false;
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) return false;
        head.append(buf, static_cast<std::size_t>(n));
    }
    std::istringstream in(head);
    std::string line;
    std::getline(in, line);
    std::istringstream first(line);
    std::string version;
    first >> r.method >> r.path >> version;
    while (std::getline(in, line) && line != "\r") {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        while (!value.empty() && value[0] == ' ') value.erase(0, 1);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "range") r.range = value;
        if (name == "host") r.host = value;
        if (name == "user-agent") r.agent = value;
    }
    return !r.method.empty();
}

constexpr auto kLongest = std::chrono::seconds(120);

// One byte every `ms`, each byte its own TLS record (the client sees it at once).
bool drip(SSL* ssl, const std::string& s, int ms) {
    auto end = std::chrono::steady_clock::now() + kLongest;
    for (char c : s) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (std::chrono::steady_clock::now() > end || !sendAll(ssl, std::string(1, c))) return false;
    }
    return true;
}

// `start`, then `piece(i)` for i = 0, 1, ... as fast as the client takes it.
template <class Piece>
void endless(SSL* ssl, const std::string& start, Piece piece) {
    if (!sendAll(ssl, start)) return;
    auto end = std::chrono::steady_clock::now() + kLongest;
    std::string batch;
    for (unsigned long i = 0; std::chrono::steady_clock::now() < end;) {
        batch.clear();
        while (batch.size() < 65536) batch += piece(i++);
        if (!sendAll(ssl, batch)) return;
    }
}

void answerEndless(SSL* ssl, const std::string& what, const std::string& arg) {
    const std::string status = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = status + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    if (what == "headers") {
        std::size_t n = arg.empty() ? 4096 : static_cast<std::size_t>(std::atol(arg.c_str()));
        endless(ssl, status, [n](unsigned long i) {
            std::string name = "X-Fill-" + std::to_string(i) + ": ";
            return name + std::string(n > name.size() + 2 ? n - name.size() - 2 : 1, 'a') + "\r\n";
        });
    } else if (what == "line") {
        endless(ssl, status + "X-Endless: ", [](unsigned long) { return std::string(4096, 'a'); });
    } else if (what == "chunk") {
        endless(ssl, chunked + "FFFFFFFF\r\n", [](unsigned long) { return std::string(4096, 'a'); });
    } else if (what == "chunkline") {
        endless(ssl, chunked, [](unsigned long) { return std::string(4096, '0'); });
    }
}

std::string reason(int code) {
    switch (code) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 416: return "Range Not Satisfiable";
        default: return "Status";
    }
}

std::string head(int code, std::size_t length, const std::string& extra = "") {
    return "HTTP/1.1 " + std::to_string(code) + " " + reason(code) + "\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n" + extra + "\r\n";
}

void answer(SSL* ssl, const Request& r) {
    Rule rule = ruleFor(r.path);
    auto arg = [&](std::size_t i) { return i < rule.args.size() ? rule.args[i] : std::string(); };
    if (rule.action == "hang") {
        std::this_thread::sleep_for(std::chrono::seconds(60));
        return;
    }
    if (rule.action == "redirect") {
        std::string body = "moved\n";
        sendAll(ssl, head(std::atoi(arg(0).c_str()), body.size(), "Location: " + arg(1) + "\r\n") + body);
        return;
    }
    if (rule.action == "status") {
        std::string body = "status\n";
        sendAll(ssl, head(std::atoi(arg(0).c_str()), body.size()) + body);
        return;
    }
    if (rule.action == "endless") {
        answerEndless(ssl, arg(0), arg(1));
        return;
    }
    if (rule.action == "empty") {
        sendAll(ssl, head(200, 0));
        return;
    }
    std::string rel = r.path.substr(0, r.path.find('?'));
    bool ok = rel.size() > 1 && rel[0] == '/' && rel.find("..") == std::string::npos;
    std::string file = ok ? readAll(gRoot / "files" / rel.substr(1), ok) : std::string();
    if (!ok) {
        std::string body = "not found\n";
        sendAll(ssl, head(404, body.size()) + body);
        return;
    }
    int code = 200;
    std::string extraHeaders, body = file;
    unsigned long long a = 0, b = 0;
    if (!r.range.empty() && rule.action != "norange" &&
        std::sscanf(r.range.c_str(), "bytes=%llu-%llu", &a, &b) == 2 && a <= b) {
        if (a >= file.size()) {
            sendAll(ssl, head(416, 0, "Content-Range: bytes */" + std::to_string(file.size()) + "\r\n"));
            return;
        }
        b = std::min<unsigned long long>(b, file.size() - 1);
        code = 206;
        body = file.substr(a, b - a + 1);
        std::string cr = "bytes " + std::to_string(a) + "-" + std::to_string(b) + "/" + std::to_string(file.size());
        if (rule.action == "contentrange") cr = arg(0);
        extraHeaders = "Content-Range: " + cr + "\r\n";
    }
    if (rule.action == "extra") body += std::string(static_cast<std::size_t>(std::atol(arg(0).c_str())), 'X');
    if (rule.action == "cut") {
        // Announce the whole body, send less and close.
        std::size_t n = std::min(body.size(), static_cast<std::size_t>(std::atol(arg(0).c_str())));
        sendAll(ssl, head(code, body.size(), extraHeaders) + body.substr(0, body.size() - n));
        return;
    }
    if (rule.action == "stall") {
        const std::size_t first = std::min(body.size(), static_cast<std::size_t>(std::atol(arg(1).c_str())));
        if (sendAll(ssl, head(code, body.size(), extraHeaders) + body.substr(0, first)))
            drip(ssl, body.substr(first), std::atoi(arg(0).c_str()));
        return;
    }
    if (rule.action == "drip") {
        std::string all = head(code, body.size(), extraHeaders) + body;
        std::size_t from = arg(0) == "status" ? 0 : arg(0) == "headers" ? all.find("\r\n") + 2 : all.size() - body.size();
        if (sendAll(ssl, all.substr(0, from))) drip(ssl, all.substr(from), std::atoi(arg(1).c_str()));
        return;
    }
    sendAll(ssl, head(code, body.size(), extraHeaders) + body);
}

// A filter in front of the socket that, while `ms` is set, writes one byte at a time with a
// pause before each: the handshake of a server that drips.
struct DripState {
    int ms = 0;
};

int dripWrite(BIO* b, const char* data, int n) {
    auto* st = static_cast<DripState*>(BIO_get_data(b));
    BIO* next = BIO_next(b);
    if (!st->ms) return BIO_write(next, data, n);
    std::this_thread::sleep_for(std::chrono::milliseconds(st->ms));
    int w = BIO_write(next, data, 1);
    BIO_clear_retry_flags(b);
    BIO_copy_next_retry(b);
    return w;
}

int dripRead(BIO* b, char* data, int n) {
    int r = BIO_read(BIO_next(b), data, n);
    BIO_clear_retry_flags(b);
    BIO_copy_next_retry(b);
    return r;
}

long dripCtrl(BIO* b, int cmd, long num, void* ptr) { return BIO_ctrl(BIO_next(b), cmd, num, ptr); }

BIO_METHOD* dripMethod() {
    static BIO_METHOD* m = [] {
        BIO_METHOD* x = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_FILTER, "drip");
        BIO_meth_set_write(x, dripWrite);
        BIO_meth_set_read(x, dripRead);
        BIO_meth_set_ctrl(x, dripCtrl);
        BIO_meth_set_create(x, [](BIO* b) {
            BIO_set_init(b, 1);
            return 1;
        });
        return x;
    }();
    return m;
}

std::string localAddress(int fd) {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    char text[INET_ADDRSTRLEN] = {};
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0 || !inet_ntop(AF_INET, &a.sin_addr, text, sizeof text)) return {};
    return text;
}

void serve(SSL_CTX* ctx, int fd) {
    SSL* ssl = SSL_new(ctx);
    Rule handshake = ruleFor("@" + localAddress(fd));
    DripState dripping;
    if (handshake.action == "drip" && !handshake.args.empty() && handshake.args[0] == "handshake") {
        dripping.ms = handshake.args.size() > 1 ? std::atoi(handshake.args[1].c_str()) : 2000;
        BIO* filter = BIO_new(dripMethod());
        BIO_set_data(filter, &dripping);
        BIO_push(filter, BIO_new_socket(fd, BIO_NOCLOSE));
        SSL_set_bio(ssl, filter, filter);
    } else {
        SSL_set_fd(ssl, fd);
    }
    if (SSL_accept(ssl) == 1) {
        dripping.ms = 0;
        Request r;
        if (readRequest(ssl, r)) {
            logRequest(r);
            answer(ssl, r);
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(fd);
}

sockaddr_in resolve(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) die("cannot resolve " + host);
    sockaddr_in addr = *reinterpret_cast<sockaddr_in*>(res->ai_addr);
    freeaddrinfo(res);
    // Loopback only: the server is never reachable from outside this machine.
    if ((ntohl(addr.sin_addr.s_addr) >> 24) != 127) die(host + " is not a loopback address");
    return addr;
}

int listenOn(sockaddr_in addr, int port) {
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Another test run's server may still hold the port of the endpoint table: wait for
    // it to end rather than fail (each server lives only as long as its test).
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (std::chrono::steady_clock::now() > giveUp) die("cannot bind port " + std::to_string(port));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (listen(fd, 64) != 0) die("cannot listen");
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    // A client that gives up mid-body must not end the server with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    fs::path state, ready;
    int lifetime = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--root") gRoot = argv[i + 1];
        else if (a == "--state") state = argv[i + 1];
        else if (a == "--lifetime") lifetime = std::atoi(argv[i + 1]);
        else if (a == "--ready") ready = argv[i + 1];
        else die("unknown option " + a);
    }
    if (gRoot.empty() || state.empty()) die("usage: r3netserver --root DIR --state DIR [--lifetime S] [--ready FILE]");
    Endpoints ep = endpoints();
    if (!fs::exists(state / "server.pem") || !fs::exists(state / "ca.der")) makeCertificates(state, ep);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    std::string pem = (state / "server.pem").string();
    if (SSL_CTX_use_certificate_file(ctx, pem.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, pem.c_str(), SSL_FILETYPE_PEM) != 1)
        die("cannot load " + pem);

    // Several names may share one address (localhost, 127.0.0.1): one socket each address.
    std::set<std::uint32_t> addresses;
    std::vector<int> sockets;
    for (const auto& n : ep.names) {
        sockaddr_in a = resolve(n);
        if (addresses.insert(a.sin_addr.s_addr).second) sockets.push_back(listenOn(a, ep.port));
    }
    if (!ready.empty()) std::ofstream(ready) << getpid() << '\n';
    std::fprintf(stderr, "r3netserver: listening on port %d for %d s\n", ep.port, lifetime);

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
    while (std::chrono::steady_clock::now() < end) {
        std::vector<pollfd> fds;
        for (int s : sockets) fds.push_back({s, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 200) <= 0) continue;
        for (const auto& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            int c = accept(p.fd, nullptr, nullptr);
            if (c >= 0) std::thread(serve, ctx, c).detach();
        }
    }
    // Connections still stalled or hanging end with the process.
    std::_Exit(0);
}
