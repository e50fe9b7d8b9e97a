#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

// Signed bundle updates: the manifest a station publishes beside each update, and its Ed25519
// signature. The signature covers the app version, the bundle version, the size and the SHA-256 of the
// bundle, as the UTF-8 text
//
//   "talvenor-bundle-update\n" appVersion "\n" bundleVersion "\n" size "\n" sha256 "\n"
//
// (size in decimal, sha256 as 64 lower-case hexadecimal digits), signed with the station's private key
// (a detached Ed25519 signature, libsodium's crypto_sign_detached). Keys and signatures travel in
// base64 (standard alphabet, padded). Any thread.
namespace kit::update {

struct Manifest {
    std::string appVersion;
    std::string bundleVersion;
    // The bundle's address, resolved against the manifest's own.
    std::string url;
    std::uint64_t size = 0;
    // Lower-case hexadecimal.
    std::string sha256;
    // Base64.
    std::string signature;
};

struct KeyPair {
    // Base64, as Info.plist's TalvenorUpdatePublicKey takes it.
    std::string publicKey;
    // Base64; the station keeps it to itself.
    std::string secretKey;
};

// A manifest from its JSON text: every field present with its type, the bundle version a bundle version,
// the size a whole number, the hash 64 hexadecimal digits (either case). Says which field is wrong
// otherwise.
Result<Manifest> parseManifest(std::string_view json);
Value manifestJSON(const Manifest& manifest);
// What the signature covers.
std::string signedText(const Manifest& manifest);

Result<KeyPair> generateKeyPair();
// The signature of the manifest's signed text.
Result<std::string> sign(const Manifest& manifest, std::string_view secretKey);
// Whether the manifest's signature is the key's over its signed text; says why not.
Status verify(const Manifest& manifest, std::string_view publicKey);

std::string sha256Hex(std::string_view bytes);

// A bundle version is one to eight whole numbers separated by dots ("7", "2026.12.1"), each of at most
// nine digits; it also names the directory its bundle is installed in.
bool isBundleVersion(std::string_view version);
// Compares two bundle versions number by number, a missing number counting as 0 ("2" == "2.0"):
// negative, zero or positive. Only for texts isBundleVersion accepts.
int compareBundleVersions(std::string_view a, std::string_view b);

}  // namespace kit::update
