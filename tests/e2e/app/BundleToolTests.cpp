#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "platform/services/BundleSignature.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/TemporaryDirectory.h"

// A station's tools for signed updates, as the program runs them: `talvenor bundle keygen` writes a key
// pair, and what `talvenor bundle sign` prints is a manifest that verifies with the public key.
namespace {

using kit::testing::runShellCommand;
using kit::testing::TemporaryDirectory;

std::string talvenor(const std::string& arguments)
{
    return std::string(TALVENOR_BINARY) + " bundle " + arguments;
}

TEST(BundleToolTest, KeygenWritesAPrivateKeyForItsOwnerAloneAndNeverReplacesOne)
{
    TemporaryDirectory home;
    const auto keys = home / "keys";
    ASSERT_EQ(runShellCommand(talvenor("keygen " + keys.string())).status, 0);
    struct stat status { };
    ASSERT_EQ(::stat((keys / "update.key").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string privateKey = TemporaryDirectory::read(keys / "update.key");

    const auto again = runShellCommand(talvenor("keygen " + keys.string()));
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("File exists"), std::string::npos) << again.output;
    EXPECT_EQ(TemporaryDirectory::read(keys / "update.key"), privateKey) << "the old key is kept";
}

TEST(BundleToolTest, WhatSignPrintsIsAManifestOfTheFileThatVerifiesWithThePublicKey)
{
    TemporaryDirectory home;
    ASSERT_EQ(runShellCommand(talvenor("keygen " + (home / "keys").string())).status, 0);
    TemporaryDirectory::write(home / "lobby-8.js", "AppRegistry.registerComponent('TALVENOR', () => () => null);\n");

    const auto signedOutput
        = runShellCommand(talvenor("sign --key " + (home / "keys" / "update.key").string()
                                   + " --app-version 0.1.0 --bundle-version 8 " + (home / "lobby-8.js").string()));
    ASSERT_EQ(signedOutput.status, 0) << signedOutput.output;
    const auto manifest = kit::update::parseManifest(signedOutput.output);
    ASSERT_TRUE(manifest) << manifest.error() << "\n" << signedOutput.output;
    EXPECT_EQ(manifest.value().url, "lobby-8.js");
    EXPECT_EQ(manifest.value().appVersion, "0.1.0");
    EXPECT_EQ(manifest.value().bundleVersion, "8");
    const std::string bundle = TemporaryDirectory::read(home / "lobby-8.js");
    EXPECT_EQ(manifest.value().size, bundle.size());
    EXPECT_EQ(manifest.value().sha256, kit::update::sha256Hex(bundle));

    std::string publicKey = TemporaryDirectory::read(home / "keys" / "update.pub");
    publicKey.pop_back();
    EXPECT_TRUE(kit::update::verify(manifest.value(), publicKey));

    const auto missing = runShellCommand(
        talvenor("sign --key " + (home / "keys" / "update.key").string() + " " + (home / "lobby-8.js").string()));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("--app-version is needed"), std::string::npos) << missing.output;
}

}  // namespace
