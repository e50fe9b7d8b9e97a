/*
 * Tests the demo's update answers without a network: a bundle is offered, answer is called with a
 * path and its query, and the manifest it returns is parsed and verified against the public key.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "demo/DemoUpdate.h"
#include "platform/services/BundleSignature.h"
#include "tests/unit/support/TemporaryDirectory.h"

using kit::testing::TemporaryDirectory;

TEST(DemoUpdate, OffersTheBundleAsTheNextVersionWithAManifestSignedForTheAskingAppVersion)
{
    TemporaryDirectory directory;
    const std::string bundle = "AppRegistry.registerComponent('TALVENOR', () => () => null);\n";
    TemporaryDirectory::write(directory / "main.jsbundle", bundle);

    DemoUpdate update;
    EXPECT_EQ(update.answer("/update/manifest.json", {{"appVersion", "1.0"}}).status, 204) << "nothing offered yet";
    // The last part counts up as a whole number, so 2.9 becomes 2.10, and text that is no version
    // leads to 1. The last round leaves version 1 on offer, which the manifest below must name.
    for (const auto& [current, next] : {std::pair{"1", "2"}, {"2.9", "2.10"}, {"not a version", "1"}}) {
        update.offer(directory / "main.jsbundle", current);
        EXPECT_EQ(update.offeredVersion(), next) << current;
    }

    const auto reply = update.answer("/update/manifest.json", {{"appVersion", "1.0"}, {"station", "demo"}});
    ASSERT_EQ(reply.status, 200);
    const auto manifest = kit::update::parseManifest(reply.body);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest.value().appVersion, "1.0");
    EXPECT_EQ(manifest.value().bundleVersion, "1");
    EXPECT_EQ(manifest.value().url, "main.jsbundle");
    EXPECT_EQ(manifest.value().sha256, kit::update::sha256Hex(bundle));
    EXPECT_TRUE(kit::update::verify(manifest.value(), update.publicKey()));

    EXPECT_EQ(update.answer("/update/main.jsbundle", {}).body, bundle);
    // The manifest is made out for the app version that asks, so a request without one is refused.
    EXPECT_EQ(update.answer("/update/manifest.json", {}).status, 400) << "which app version?";
    EXPECT_EQ(update.answer("/update/../Info.plist", {}).status, 404);
}
