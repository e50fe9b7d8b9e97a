#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/e2e/support/ShellCommand.h"
#include "tests/unit/support/PrivateBus.h"
#include "tests/unit/support/TemporaryDirectory.h"

namespace kit::testing {

// A React Native app of the test's own, bundled once for its suite with `talvenor bundle build`, run by
// the real program (a development run) on a session bus of the test's own, and driven and read
// through `talvenor ctl`.
class ReactNativeProgramTest : public ProgramTest {
protected:
    // From SetUpTestSuite: the app's files (path in the app's folder → contents), bundled.
    static void bundleApp(const std::vector<std::pair<std::string, std::string>>& files);
    // From SetUpTestSuite, in place of bundleApp: a bundle built already, with the pictures beside it.
    static void useBundle(const std::filesystem::path& file);
    // From TearDownTestSuite.
    static void forgetApp();
    // The bundle Metro made.
    static const std::string& bundle();

    void SetUp() override;
    void TearDown() override;

    // Starts the program on the app's bundle, or on `bundleText` (the bundle with changes of the
    // test's), with the app's pictures beside it.
    void startApp(bool windowed = true, std::optional<std::string> bundleText = std::nullopt);

    CommandResult ctl(const std::string& arguments) const;
    // What `ctl tree` shows; null while the program does not answer.
    Value tree() const;
    // The first node at or under `node` with this text under `key`.
    static std::optional<Value> find(const Value& node, const std::string& key, const std::string& value);
    // Taps a node of the tree `dx` points in from its left edge (its centre when negative), halfway down.
    CommandResult tap(const Value& node, double dx = -1) const;

    static constexpr const char* appId = "org.talvenor.ReactNativeTest";

private:
    TemporaryDirectory services_;
    PrivateBus testBus_{services_.path()};
};

}  // namespace kit::testing
