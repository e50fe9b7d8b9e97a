/*
 * Reads update manifests, signs and verifies them with libsodium, and orders bundle versions.
 * parseManifest checks the form of the fields and brings the hash to lower case; sign and verify
 * both rebuild the same bytes through signedText, so a change there invalidates existing
 * signatures. Parsing does not check the signature: a caller has to call verify, and then compare
 * the bundle's own size and sha256Hex with the manifest's.
 */
#include "platform/services/BundleSignature.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include <fmt/format.h>

namespace kit::update {
namespace {

constexpr int base64Variant = sodium_base64_VARIANT_ORIGINAL;

bool ready()
{
    // sodium_init answers 0 the first time, 1 when libsodium is already started and -1 on failure.
    // The static makes the call once, even when several threads arrive together, and a failure is
    // remembered.
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}

std::string toBase64(const unsigned char* bytes, std::size_t length)
{
    // The encoded length counts a terminating NUL: 32 bytes need 45 characters here, of which the
    // text keeps 44.
    std::string text(sodium_base64_ENCODED_LEN(length, base64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, base64Variant);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

// Exactly `length` bytes from base64, or none.
std::optional<std::vector<unsigned char>> fromBase64(std::string_view text, std::size_t length)
{
    std::vector<unsigned char> bytes(length);
    std::size_t decoded = 0;
    const char* end = nullptr;
    // Decoding into a buffer of the expected length fails on longer input, and the decoded count
    // catches shorter input. No characters are ignored, so a space or a line break is refused too,
    // and `end` must reach the end of the text.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded, &end, base64Variant)
            != 0
        || decoded != length || end != text.data() + text.size())
        return std::nullopt;
    return bytes;
}

std::optional<std::string> textField(const Value& object, const char* name)
{
    const auto found = object.find(name);
    // A missing field, one of another type and an empty text all count as absent.
    if (found == object.end() || !found->is_string() || found->get<std::string>().empty())
        return std::nullopt;
    return found->get<std::string>();
}

bool isHexDigest(std::string_view text)
{
    // The character goes in as unsigned char because isxdigit is undefined for negative values,
    // which a plain char above 127 may be.
    return text.size() == 2 * crypto_hash_sha256_BYTES
        && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The numbers of a bundle version, or none when it is not one.
std::optional<std::vector<std::uint32_t>> versionNumbers(std::string_view version)
{
    constexpr std::size_t mostNumbers = 8;
    // Nine digits reach 999999999 at most, which fits 32 bits, so the conversion below can neither
    // overflow nor throw.
    constexpr std::size_t mostDigits = 9;
    std::vector<std::uint32_t> numbers;
    std::size_t start = 0;
    while (true) {
        // "2026.12.1" gives 2026, 12 and 1, the last one ending at the end of the text. "1."
        // leaves an empty piece after its dot and is refused, as are "" and "1..2".
        const std::size_t end = std::min(version.find('.', start), version.size());
        const auto digits = version.substr(start, end - start);
        if (digits.empty() || digits.size() > mostDigits || numbers.size() == mostNumbers
            || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            return std::nullopt;
        numbers.push_back(static_cast<std::uint32_t>(std::stoul(std::string(digits))));
        if (end == version.size())
            return numbers;
        start = end + 1;
    }
}

}  // namespace

bool isBundleVersion(std::string_view version)
{
    return versionNumbers(version).has_value();
}

int compareBundleVersions(std::string_view a, std::string_view b)
{
    // A text that is not a version becomes an empty list and so compares as 0.
    const auto left = versionNumbers(a).value_or(std::vector<std::uint32_t>{});
    const auto right = versionNumbers(b).value_or(std::vector<std::uint32_t>{});
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        // Numbers are compared, not characters: "1.10" is above "1.9" because 10 > 9, and "2"
        // against "2.0.1" is decided at the third number, 0 < 1.
        const std::uint32_t x = i < left.size() ? left[i] : 0;
        const std::uint32_t y = i < right.size() ? right[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

Result<Manifest> parseManifest(std::string_view json)
{
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // either.
    const auto parsed = Value::parse(json, nullptr, false);
    if (!parsed.is_object())
        return Result<Manifest>::failure("the manifest is not a JSON object");
    Manifest manifest;
    for (auto [name, field] :
         {std::pair{"appVersion", &manifest.appVersion}, std::pair{"bundleVersion", &manifest.bundleVersion},
          std::pair{"url", &manifest.url}, std::pair{"signature", &manifest.signature}}) {
        const auto text = textField(parsed, name);
        if (!text)
            return Result<Manifest>::failure(
                fmt::format("the manifest's \"{}\" is missing or not a non-empty text", name));
        *field = *text;
    }
    if (!isBundleVersion(manifest.bundleVersion))
        return Result<Manifest>::failure("the manifest's \"bundleVersion\" is not whole numbers separated by dots");
    const auto size = parsed.find("size");
    // A negative size, a fraction and a number in quotes are all refused here; 0 is accepted.
    if (size == parsed.end() || !size->is_number_unsigned())
        return Result<Manifest>::failure("the manifest's \"size\" is missing or not a whole number of bytes");
    manifest.size = size->get<std::uint64_t>();
    const auto digest = textField(parsed, "sha256");
    if (!digest || !isHexDigest(*digest))
        return Result<Manifest>::failure("the manifest's \"sha256\" is missing or not 64 hexadecimal digits");
    manifest.sha256 = *digest;
    // signedText and the comparison with sha256Hex both work on the exact characters, so an
    // upper-case digest has to be lowered before either uses it.
    std::transform(manifest.sha256.begin(), manifest.sha256.end(), manifest.sha256.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return manifest;
}

Value manifestJSON(const Manifest& manifest)
{
    return {{"appVersion", manifest.appVersion},
            {"bundleVersion", manifest.bundleVersion},
            {"url", manifest.url},
            {"size", manifest.size},
            {"sha256", manifest.sha256},
            {"signature", manifest.signature}};
}

std::string signedText(const Manifest& manifest)
{
    // The url is left out, so a bundle can move to another address without being signed again; the
    // size and the hash still tie the signature to its bytes.
    return fmt::format("talvenor-bundle-update\n{}\n{}\n{}\n{}\n", manifest.appVersion, manifest.bundleVersion,
                       manifest.size, manifest.sha256);
}

Result<KeyPair> generateKeyPair()
{
    if (!ready())
        return Result<KeyPair>::failure("libsodium could not start");
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    KeyPair pair{toBase64(publicKey, sizeof publicKey), toBase64(secretKey, sizeof secretKey)};
    // sodium_memzero is used because a plain memset of a buffer about to go out of scope may be
    // optimised away. The base64 copy in `pair` is the caller's to look after.
    sodium_memzero(secretKey, sizeof secretKey);
    return pair;
}

Result<std::string> sign(const Manifest& manifest, std::string_view secretKey)
{
    if (!ready())
        return Result<std::string>::failure("libsodium could not start");
    // Not const, so that the decoded key can be wiped once the signature is made.
    auto key = fromBase64(secretKey, crypto_sign_SECRETKEYBYTES);
    if (!key)
        return Result<std::string>::failure("the private key is not an Ed25519 private key in base64");
    const std::string text = signedText(manifest);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                         key->data());
    sodium_memzero(key->data(), key->size());
    return toBase64(signature, sizeof signature);
}

Status verify(const Manifest& manifest, std::string_view publicKey)
{
    if (!ready())
        return Status::failure("libsodium could not start");
    // Both decodings insist on the exact length, since libsodium reads a fixed number of bytes
    // from each pointer: 32 for the key and 64 for the signature.
    const auto key = fromBase64(publicKey, crypto_sign_PUBLICKEYBYTES);
    if (!key)
        return Status::failure("the public key is not an Ed25519 public key in base64");
    const auto signature = fromBase64(manifest.signature, crypto_sign_BYTES);
    if (!signature)
        return Status::failure("the signature is not an Ed25519 signature in base64");
    const std::string text = signedText(manifest);
    if (crypto_sign_verify_detached(signature->data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                    key->data())
        != 0)
        return Status::failure("the signature does not verify with the station's key");
    return Done{};
}

std::string sha256Hex(std::string_view bytes)
{
    // libsodium asks to be started before any use; its hash needs nothing that can fail to start.
    ready();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // 32 bytes make 64 digits, and sodium_bin2hex also writes a NUL, which is dropped afterwards.
    std::string hex(2 * sizeof digest + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), digest, sizeof digest);
    hex.pop_back();
    return hex;
}

}  // namespace kit::update
