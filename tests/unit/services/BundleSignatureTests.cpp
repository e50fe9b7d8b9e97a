/*
 * Exercises how bundle manifests are signed, verified and parsed, and how bundle versions are
 * ordered. The fixture makes a new key pair and a signed manifest for each of its tests, which
 * then verify it, carry it through JSON or change a copy and expect verification to fail. The
 * parser and version tests need no keys and pass literal text straight to the functions. Failures
 * come back as results with an error text, and many checks pin that text or the field name in it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "platform/services/BundleSignature.h"

namespace {

using namespace kit::update;

class BundleSignatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto made = generateKeyPair();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an
        // empty key pair.
        ASSERT_TRUE(made) << made.error();
        keys = made.value();
        // The size 5 is the length of "hello". The signature stays empty until the other fields
        // are set, because it is computed from them.
        manifest = {"1.2.0", "7", "lobby-7.js", 5, sha256Hex("hello"), ""};
        auto signature = sign(manifest, keys.secretKey);
        ASSERT_TRUE(signature) << signature.error();
        manifest.signature = signature.value();
    }

    KeyPair keys;
    Manifest manifest;
};

TEST_F(BundleSignatureTest, ASignedManifestVerifiesAndSurvivesItsJSON)
{
    EXPECT_EQ(manifest.sha256, "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    EXPECT_TRUE(verify(manifest, keys.publicKey));
    auto parsed = parseManifest(manifestJSON(manifest).dump());
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_TRUE(verify(parsed.value(), keys.publicKey));
    // Pins the exact bytes that are signed: a fixed first line, then app version, bundle version,
    // size and hash, each closed by a newline. The url is not among them. Changing the order or a
    // line ending would invalidate signatures already made.
    EXPECT_EQ(
        signedText(manifest),
        "talvenor-bundle-update\n1.2.0\n7\n5\n2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824\n");
}

TEST_F(BundleSignatureTest, AnyChangeToWhatIsSignedOrAnotherKeyFailsVerification)
{
    const std::pair<const char*, std::function<void(Manifest&)>> tampering[] = {
        {"app version", [](Manifest& m) { m.appVersion = "1.2.1"; }},
        {"bundle version", [](Manifest& m) { m.bundleVersion = "8"; }},
        {"size", [](Manifest& m) { m.size = 6; }},
        {"hash", [](Manifest& m) { m.sha256 = sha256Hex("hellO"); }},
        {"signature", [](Manifest& m) { m.signature[3] = m.signature[3] == 'A' ? 'B' : 'A'; }},
        {"signature not base64", [](Manifest& m) { m.signature = "not a signature"; }},
    };
    for (const auto& [what, change] : tampering) {
        SCOPED_TRACE(what);
        // Works on a copy, so the fixture's manifest is still intact for the checks after the
        // loop.
        Manifest changed = manifest;
        change(changed);
        EXPECT_FALSE(verify(changed, keys.publicKey));
    }
    const auto other = generateKeyPair();
    ASSERT_TRUE(other);
    EXPECT_EQ(verify(manifest, other.value().publicKey).error(),
              "the signature does not verify with the station's key");
    EXPECT_EQ(verify(manifest, "short").error(), "the public key is not an Ed25519 public key in base64");
    EXPECT_FALSE(sign(manifest, keys.publicKey)) << "a public key is no private key";
}

TEST(BundleManifest, AManifestMissingAFieldOrWithAWrongTypeIsRefusedNamingIt)
{
    const std::string hash(64, 'a');
    // Each pair holds the input and a piece of the error it must cause. The object cases spoil one
    // field apiece, so the quoted name points at that field alone; "../2" has the right type but
    // is no dotted number.
    const std::pair<std::string, std::string> cases[] = {
        {"[]", "the manifest is not a JSON object"},
        {"not json", "the manifest is not a JSON object"},
        {R"({"bundleVersion":"2","url":"b.js","size":1,"sha256":")" + hash + R"(","signature":"s"})", "\"appVersion\""},
        {R"({"appVersion":"1","bundleVersion":2,"url":"b.js","size":1,"sha256":")" + hash + R"(","signature":"s"})",
         "\"bundleVersion\""},
        {R"({"appVersion":"1","bundleVersion":"../2","url":"b.js","size":1,"sha256":")" + hash + R"(","signature":"s"})",
         "\"bundleVersion\""},
        {R"({"appVersion":"1","bundleVersion":"2","url":"","size":1,"sha256":")" + hash + R"(","signature":"s"})",
         "\"url\""},
        {R"({"appVersion":"1","bundleVersion":"2","url":"b.js","size":-1,"sha256":")" + hash + R"(","signature":"s"})",
         "\"size\""},
        {R"({"appVersion":"1","bundleVersion":"2","url":"b.js","size":1.5,"sha256":")" + hash + R"(","signature":"s"})",
         "\"size\""},
        {R"({"appVersion":"1","bundleVersion":"2","url":"b.js","size":1,"sha256":"abc","signature":"s"})",
         "\"sha256\""},
        {R"({"appVersion":"1","bundleVersion":"2","url":"b.js","size":1,"sha256":")" + hash + R"("})", "\"signature\""},
    };
    for (const auto& [json, named] : cases) {
        SCOPED_TRACE(json);
        const auto parsed = parseManifest(json);
        ASSERT_FALSE(parsed);
        EXPECT_NE(parsed.error().find(named), std::string::npos) << parsed.error();
    }
    const auto upper = parseManifest(R"({"appVersion":"1","bundleVersion":"2","url":"b.js","size":1,"sha256":")"
                                     + std::string(64, 'A') + R"(","signature":"s"})");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper.value().sha256, std::string(64, 'a')) << "the hash is kept in lower case, as it is signed";
}

TEST(BundleVersion, VersionsAreDottedNumbersComparedNumberByNumber)
{
    for (const char* good : {"7", "2.10.1", "2026.12.14.1", "0", "999999999"})
        EXPECT_TRUE(kit::update::isBundleVersion(good)) << good;
    // The limits show against the accepted list: nine digits pass and ten do not, four parts pass
    // and nine do not.
    for (const char* bad : {"", ".", "1.", ".1", "1..2", "-1", "1a", "../1", "1/2", "v2", "1234567890", "1.2.3.4.5.6.7.8.9"})
        EXPECT_FALSE(kit::update::isBundleVersion(bad)) << bad;

    // Missing parts count as zero, so "2" equals "2.0", and 2.10 is above 2.9 because 10 is above
    // 9.
    const std::tuple<const char*, const char*, int> comparisons[] = {
        {"2", "10", -1}, {"2.10", "2.9", 1}, {"2", "2.0", 0}, {"2.0.1", "2", 1}, {"1.2", "1.2", 0}, {"007", "7", 0},
    };
    for (const auto& [a, b, sign] : comparisons) {
        const int compared = kit::update::compareBundleVersions(a, b);
        // Only the sign of the result is promised, so it is reduced first: a result of 5 becomes 1
        // - 0 = 1.
        EXPECT_EQ((compared > 0) - (compared < 0), sign) << a << " vs " << b;
    }
}

}  // namespace
