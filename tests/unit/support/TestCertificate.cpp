#include "tests/unit/support/TestCertificate.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace kit::testing {
namespace {

// Runs `command` through the shell and gives its exit status and what it printed.
int run(const std::string& command, std::string& output)
{
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 256> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        output += buffer.data();
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quoted(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

}  // namespace

bool makeCertificate(const std::filesystem::path& folder, CertificateFault fault, std::string& error)
{
    std::filesystem::create_directories(folder);
    const auto key = folder / "key.pem";
    const auto certificate = folder / "certificate.pem";
    const std::string subject = fault == CertificateFault::wrongHost ? "/CN=wrong.example" : "/CN=localhost";
    const std::string names = fault == CertificateFault::wrongHost ? "subjectAltName=DNS:wrong.example"
                                                                    : "subjectAltName=IP:127.0.0.1,DNS:localhost";
    const std::string newKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + quoted(key);
    if (fault != CertificateFault::expired) {
        return run("openssl req -x509" + newKey + " -days 2 -subj " + subject + " -addext " + names + " -out " +
                       quoted(certificate),
                   error) == 0;
    }
    // `req -x509` only makes certificates valid from now on; `ca` takes any dates.
    const auto request = folder / "request.pem";
    if (run("openssl req -new" + newKey + " -subj " + subject + " -addext " + names + " -out " + quoted(request), error) != 0)
        return false;
    std::ofstream(folder / "ca.cnf") << "[ca]\ndefault_ca = here\n[here]\ndatabase = " << (folder / "index.txt").string()
                                     << "\nnew_certs_dir = " << folder.string() << "\nserial = " << (folder / "serial").string()
                                     << "\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n[any]\ncommonName = supplied\n";
    std::ofstream(folder / "index.txt");
    std::ofstream(folder / "serial") << "01\n";
    return run("openssl ca -batch -notext -config " + quoted(folder / "ca.cnf") + " -selfsign -keyfile " + quoted(key) +
                   " -in " + quoted(request) + " -startdate 20200101000000Z -enddate 20200102000000Z -out " +
                   quoted(certificate),
               error) == 0;
}

const char* describe(CertificateFault fault)
{
    switch (fault) {
    case CertificateFault::selfSigned: return "self-signed";
    case CertificateFault::expired: return "expired";
    case CertificateFault::wrongHost: return "wrong host";
    }
    return "?";
}

bool canMakeCertificates()
{
    std::string ignored;
    return run("command -v openssl", ignored) == 0;
}

}  // namespace kit::testing
