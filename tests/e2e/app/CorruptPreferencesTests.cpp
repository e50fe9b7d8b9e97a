/*
 * Runs the whole program once for each damaged preferences file and checks that it recovers from
 * the copy beside it. A table pairs each test name with a function that makes the damaged bytes.
 * The test writes those bytes and a good .bak before it starts the program, because both have to
 * be in place by the first read. It judges the run from the log while the program is up, and from
 * the directory and the saved file once it has stopped.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/foundation/Plist.h"
#include "tests/e2e/support/ProgramTest.h"
#include "tests/unit/support/BadPlists.h"
#include "tests/unit/support/LoopbackHttpServer.h"

// The real program started over a preferences file that is anything but good,
// with the last good copy beside it: it runs, says once what it did, and works
// from the copy.
namespace {

struct BadFile {
    const char* name;
    // Made when the test runs: every test of the suite starts this program.
    std::string (*bytes)();
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of two pointers.
void PrintTo(const BadFile& file, std::ostream* out)
{
    *out << file.name;
}

std::string randomBytes()
{
    // The standard fixes the sequence for a given seed, so each run gets the same 4096 bytes and a
    // failure can be repeated.
    std::mt19937 generator(17);
    std::string bytes(4096, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator());
    return bytes;
}

std::string hugeText()
{
    // Valid XML, but a single text of 80 MB: more than any preferences file may
    // be.
    return "<?xml version=\"1.0\"?><plist "
           "version=\"1.0\"><dict><key>k</key><string>"
        + std::string(80 << 20, 'x') + "</string></dict></plist>";
}

// Lambdas without captures convert to the plain function pointer, so sizes such as 200'000 have to
// stand in their bodies. The names become part of the test names: keep them unique and made of
// letters and digits.
const BadFile badFiles[] = {
    {"RandomBytes", randomBytes},
    {"TruncatedXML",
     [] {
         // Ends inside a tag, with the dictionary still open.
         return std::string("<?xml version=\"1.0\"?><plist "
                            "version=\"1.0\"><dict><key>sound</key><tr");
     }},
    {"XMLNested200000Deep", [] { return kit::testing::nestedXML(200'000); }},
    {"BinaryNested200000Deep", [] { return kit::testing::nestedBinary(200'000); }},
    {"BinaryExpandingBeyondMemory", [] { return kit::testing::expandingBinary(60); }},
    {"BinaryTextLongerThanTheFile",
     [] { return kit::testing::binaryPlist({"\x5f\x13" + kit::testing::bigEndian(1ull << 40, 8)}); }},
    {"HugeText", hugeText},
    {"WrongRootType",
     [] {
         // Well-formed XML: what is wrong is only that the root is an array instead of a
         // dictionary.
         return std::string("<?xml version=\"1.0\"?><plist "
                            "version=\"1.0\"><array><true/></array></plist>");
     }},
};

class CorruptPreferencesTest : public kit::testing::ProgramTest, public ::testing::WithParamInterface<BadFile> {
protected:
    std::filesystem::path directory() const { return home / "config" / "talvenor"; }
    std::filesystem::path preferences() const { return directory() / "preferences.plist"; }

    kit::testing::LoopbackHttpServer server{[](const kit::testing::HttpRequest&) {
        kit::testing::HttpReply reply;
        reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
        reply.body = "<!doctype html><title>game</title>";
        return reply;
    }};
};

TEST_P(CorruptPreferencesTest, TheProgramRunsMovesTheFileAsideAndWorksFromTheLastGoodCopy)
{
    std::filesystem::create_directories(directory());
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // program starts.
    std::ofstream(preferences(), std::ios::binary) << GetParam().bytes();
    std::ofstream(directory() / "preferences.plist.bak")
        << "<?xml version=\"1.0\"?><plist "
           "version=\"1.0\"><dict><key>lastGood</key><string>kept</string></"
           "dict></plist>";

    // A legacy game page is what first reads the preferences.
    const kit::Value game = {{"blockRotation", 2},
                             {"gameName", "测试"},
                             {"gameUrl", server.url("/game.html")},
                             {"key", ""},
                             {"webViewType", "UIWebView"}};
    startProgram(R"JS(
AppRegistry.registerComponent('TALVENOR', () => () => h(View, {}));
NativeModules.SplashScreen.hide();
NativeModules.ReactNativeModule.pushGameDetailPage(')JS"
                 + game.dump() + R"JS(');
)JS");
    ASSERT_TRUE(eventually([&] { return saw("loaded the previous good copy"); }))
        << ::testing::PrintToString(linesWith("UserDefaults"));
    EXPECT_EQ(linesWith("moved it aside").size(), 1u) << ::testing::PrintToString(linesWith("UserDefaults"));
    // The program has to be gone before the directory is examined, or it might still be writing
    // there.
    ASSERT_EQ(stop(), 0);

    std::size_t asides = 0;
    // Each match adds 1; "preferences.plist" and "preferences.plist.bak" lack the longer prefix
    // and add 0.
    for (const auto& entry : std::filesystem::directory_iterator(directory()))
        asides += entry.path().filename().string().starts_with("preferences.plist.corrupt-");
    EXPECT_EQ(asides, 1u);
    auto saved = kit::Plist::read(preferences());
    ASSERT_TRUE(saved) << saved.error();
    // The key lastGood was written only to the .bak, so finding it in preferences.plist shows that
    // the contents came from the copy.
    EXPECT_EQ(kit::Plist::toValue(saved.value().get())["lastGood"], "kept");
}

INSTANTIATE_TEST_SUITE_P(Files, CorruptPreferencesTest, ::testing::ValuesIn(badFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
