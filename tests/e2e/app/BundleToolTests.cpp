/*
 * Runs the `bundle` subcommands through a shell and judges them by exit status, captured output
 * and the files they leave behind. Each test makes its own temporary directory, so no test depends
 * on another. Keys from keygen go into sign, and what sign prints goes to the library's own parser
 * and verifier; the build tests look at what lands on disk. Status 1 is expected when the work
 * itself fails, and status 2 when the command line is incomplete.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/services/BundleSignature.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/TemporaryDirectory.h"

// A station's tools for its bundle and signed updates, as the program runs them: `talvenor bundle build`
// bundles a React Native app with the pinned Metro, `talvenor bundle keygen` writes a key pair, and what
// `talvenor bundle sign` prints is a manifest that verifies with the public key.
namespace {

using kit::testing::runShellCommand;
using kit::testing::TemporaryDirectory;

// The arguments reach the shell unquoted, so a path given here must hold no space or other
// character that the shell would split or expand.
std::string talvenor(const std::string& arguments)
{
    return std::string(TALVENOR_BINARY) + " bundle " + arguments;
}

TEST(BundleToolTest, KeygenWritesAPrivateKeyForItsOwnerAloneAndNeverReplacesOne)
{
    TemporaryDirectory home;
    const auto keys = home / "keys";
    ASSERT_EQ(runShellCommand(talvenor("keygen " + keys.string())).status, 0);
    // The word `struct` is needed because the function stat has the same name and would hide the
    // type.
    struct stat status { };
    ASSERT_EQ(::stat((keys / "update.key").c_str(), &status), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits alone. 0600 is read
    // and write for the owner and nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string privateKey = TemporaryDirectory::read(keys / "update.key");

    // The same directory again: a replaced private key would no longer match the public key
    // already handed out, so the second run has to fail and leave the file byte for byte as it
    // was.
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
    // The manifest holds the file's name without its directory, so the bundle can be served from
    // wherever the manifest is.
    EXPECT_EQ(manifest.value().url, "lobby-8.js");
    EXPECT_EQ(manifest.value().appVersion, "0.1.0");
    EXPECT_EQ(manifest.value().bundleVersion, "8");
    const std::string bundle = TemporaryDirectory::read(home / "lobby-8.js");
    // Size and hash are worked out again from the file on disk, so they are compared with the real
    // content and not with the text written above.
    EXPECT_EQ(manifest.value().size, bundle.size());
    EXPECT_EQ(manifest.value().sha256, kit::update::sha256Hex(bundle));

    std::string publicKey = TemporaryDirectory::read(home / "keys" / "update.pub");
    // The key is used without the file's last character. pop_back needs a text that is not empty,
    // which the keygen status checked above stands for.
    publicKey.pop_back();
    EXPECT_TRUE(kit::update::verify(manifest.value(), publicKey));

    // Both version options are left out here, and the message is expected to name the app version.
    const auto missing = runShellCommand(
        talvenor("sign --key " + (home / "keys" / "update.key").string() + " " + (home / "lobby-8.js").string()));
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.output.find("--app-version is needed"), std::string::npos) << missing.output;
}

// A 1 x 1 PNG, as a station's picture.
const std::string onePixelPNG(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\rIDATx\x9c"
    "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae\x42\x60\x82",
    67);

TEST(BundleToolTest, BuildBundlesAReactNativeAppWithItsPicturesAndSourceMap)
{
    TemporaryDirectory home;
    const auto app = home / "station-app";
    std::filesystem::create_directories(app);
    TemporaryDirectory::write(app / "index.js", R"(import {AppRegistry, Image, Text, View} from 'react-native';
function Lobby() {
  return <View><Image source={require('./logo.png')} /><Text>大厅</Text></View>;
}
AppRegistry.registerComponent('TALVENOR', () => Lobby);
)");
    // The picture has zero bytes in it, which is why onePixelPNG is built with its length of 67;
    // without that the string would end at the first zero. It must be in place before the build,
    // since index.js requires it.
    TemporaryDirectory::write(app / "logo.png", onePixelPNG);
    // The directory `out` does not exist yet, so the build has to make it.
    const auto out = home / "out" / "main.jsbundle";
    const auto built = runShellCommand(talvenor("build " + app.string() + " --out " + out.string()));
    ASSERT_EQ(built.status, 0) << built.output;
    const std::string bundle = TemporaryDirectory::read(out);
    // React Native's own start-up, and the app's component under its name.
    EXPECT_NE(bundle.find("__fbBatchedBridgeConfig"), std::string::npos);
    // The name is a string literal in index.js, so it survives in the bundle even if identifiers
    // are shortened.
    EXPECT_NE(bundle.find("TALVENOR"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(home / "out" / "main.jsbundle.map"));
    EXPECT_TRUE(std::filesystem::exists(home / "out" / "assets" / "logo.png"));
}

TEST(BundleToolTest, BuildSaysWhatIsWrongWithItsCommandLineOrTheAppDirectory)
{
    TemporaryDirectory home;
    const auto noOut = runShellCommand(talvenor("build " + home.path().string()));
    EXPECT_EQ(noOut.status, 2);
    EXPECT_NE(noOut.output.find("talvenor bundle build APP_DIR --out FILE"), std::string::npos) << noOut.output;

    // Now the command line is complete, but the directory is empty. The status is therefore 1 and
    // not 2, and no output file may be left behind.
    const auto notAnApp = runShellCommand(talvenor("build " + home.path().string() + " --out " + (home / "x.js").string()));
    EXPECT_EQ(notAnApp.status, 1);
    EXPECT_NE(notAnApp.output.find("not a React Native app directory"), std::string::npos) << notAnApp.output;
    EXPECT_FALSE(std::filesystem::exists(home / "x.js"));
}

}  // namespace
