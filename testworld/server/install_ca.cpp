// Puts the test server's CA certificate into the LocalMachine Root store of the Wine
// prefix the tests run in (never the build machine's own trust store), so that WinHTTP
// accepts the local server through ordinary certificate checks.
//   net_install_ca CA.der
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fputs("usage: net_install_ca CA.der\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<char> der(std::istreambuf_iterator<char>(in), {});
    if (der.empty()) {
        std::fputs("net_install_ca: cannot read the certificate\n", stderr);
        return 1;
    }
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store) {
        std::fprintf(stderr, "net_install_ca: cannot open the Root store (%lu)\n", GetLastError());
        return 1;
    }
    // Replacing keeps one entry per CA across runs instead of piling up old ones.
    BOOL ok = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    if (!ok) std::fprintf(stderr, "net_install_ca: cannot add the certificate (%lu)\n", GetLastError());
    CertCloseStore(store, 0);
    return ok ? 0 : 1;
}
