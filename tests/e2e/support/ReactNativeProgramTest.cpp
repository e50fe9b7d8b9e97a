#include "tests/e2e/support/ReactNativeProgramTest.h"

#include <filesystem>

#include "tests/e2e/support/SessionBus.h"

namespace kit::testing {
namespace {

struct BundledApp {
    TemporaryDirectory folder;
    std::optional<std::string> bundle;
    std::string buildOutput;
};

BundledApp*& bundledApp()
{
    static BundledApp* app = nullptr;
    return app;
}

}  // namespace

void ReactNativeProgramTest::bundleApp(const std::vector<std::pair<std::string, std::string>>& files)
{
    auto* app = bundledApp() = new BundledApp;
    const auto source = app->folder / "app";
    for (const auto& [path, contents] : files) {
        std::filesystem::create_directories((source / path).parent_path());
        TemporaryDirectory::write(source / path, contents);
    }
    const auto out = app->folder / "out" / "main.jsbundle";
    const auto built = runShellCommand(std::string(TALVENOR_BINARY) + " bundle build " + source.string() + " --out "
                                       + out.string());
    if (built.status == 0)
        app->bundle = TemporaryDirectory::read(out);
    else
        app->buildOutput = built.output;
}

void ReactNativeProgramTest::useBundle(const std::filesystem::path& file)
{
    auto* app = bundledApp() = new BundledApp;
    if (!std::filesystem::exists(file)) {
        app->buildOutput = "no bundle at " + file.string();
        return;
    }
    app->bundle = TemporaryDirectory::read(file);
    if (std::filesystem::exists(file.parent_path() / "assets"))
        std::filesystem::copy(file.parent_path() / "assets", app->folder / "out" / "assets", std::filesystem::copy_options::recursive);
}

void ReactNativeProgramTest::forgetApp()
{
    delete bundledApp();
    bundledApp() = nullptr;
}

const std::string& ReactNativeProgramTest::bundle()
{
    return *bundledApp()->bundle;
}

void ReactNativeProgramTest::SetUp()
{
    ASSERT_TRUE(bundledApp() && bundledApp()->bundle)
        << "the app did not bundle: " << (bundledApp() ? bundledApp()->buildOutput : "no app");
    ASSERT_FALSE(testBus_.address().empty()) << "dbus-daemon did not start";
    useSessionBus(testBus_.address());
    infoEntries = std::string("<key>CFBundleIdentifier</key><string>") + appId + "</string>";
    wholeBundle = true;
}

void ReactNativeProgramTest::TearDown()
{
    stop();
    useNoSessionBus();
}

void ReactNativeProgramTest::startApp(bool windowed, std::optional<std::string> bundleText)
{
    const auto pictures = bundledApp()->folder / "out" / "assets";
    if (std::filesystem::exists(pictures))
        std::filesystem::copy(pictures, home / "assets", std::filesystem::copy_options::recursive);
    startProgram(bundleText ? *bundleText : bundle(), windowed, {"--development"});
}

CommandResult ReactNativeProgramTest::ctl(const std::string& arguments) const
{
    return runShellCommand(std::string(TALVENOR_BINARY) + " ctl --app " + appId + " " + arguments);
}

Value ReactNativeProgramTest::tree() const
{
    const auto answer = ctl("tree");
    return answer.status == 0 ? Value::parse(answer.output, nullptr, false) : Value();
}

std::optional<Value> ReactNativeProgramTest::find(const Value& node, const std::string& key, const std::string& value)
{
    if (!node.is_object())
        return std::nullopt;
    if (node.value(key, "") == value)
        return node;
    for (const auto& subview : node.value("subviews", Value::array()))
        if (auto found = find(subview, key, value))
            return found;
    return std::nullopt;
}

CommandResult ReactNativeProgramTest::tap(const Value& node, double dx) const
{
    const auto& frame = node["frame"];
    const double x = frame["x"].get<double>() + (dx < 0 ? frame["width"].get<double>() / 2 : dx);
    const double y = frame["y"].get<double>() + frame["height"].get<double>() / 2;
    return ctl("tap " + std::to_string(x) + " " + std::to_string(y));
}

}  // namespace kit::testing
