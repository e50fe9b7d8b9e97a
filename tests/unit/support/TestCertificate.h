#pragma once

#include <filesystem>
#include <string>

namespace kit::testing {

// What is wrong with a test server's certificate. Each is made by the openssl command and signed by
// itself, so none is trusted; each names 127.0.0.1 and localhost unless its fault is the name.
enum class CertificateFault {
    selfSigned,
    // Valid for one day in 2020.
    expired,
    // Made for wrong.example.
    wrongHost,
};

const char* describe(CertificateFault fault);

// Whether the openssl command is there to make certificates.
bool canMakeCertificates();
// Writes key.pem and certificate.pem into `folder`; false, with openssl's words in `error`, when it
// cannot.
bool makeCertificate(const std::filesystem::path& folder, CertificateFault fault, std::string& error);

}  // namespace kit::testing
