#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Plist.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TemporaryDirectory.h"

using kit::UserDefaults;
using kit::Value;
using kit::testing::LogLines;
using kit::testing::TemporaryDirectory;

namespace {

// The lines heard at `level` that contain every one of `parts`.
int count(const LogLines& log, kit::log::Level level, const std::vector<std::string>& parts)
{
    int found = 0;
    for (const auto& text : log.lines(level)) {
        bool all = true;
        for (const auto& part : parts)
            all = all && text.find(part) != std::string::npos;
        found += all;
    }
    return found;
}

std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& directory, const std::string& prefix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(entry.path());
    return found;
}

void writeDefaults(const std::filesystem::path& file, const Value& values)
{
    auto defaults = UserDefaults::open(file);
    for (const auto& [key, value] : values.items())
        defaults->setObject(key, value);
    ASSERT_TRUE(defaults->synchronize());
}

}  // namespace

TEST(UserDefaults, SurvivesARestart)
{
    TemporaryDirectory directory;
    const auto file = directory / "config" / "preferences.plist";
    const Value values = {
        {"text", "你好, Talvenor"},
        {"negative", -5},
        {"large", 1LL << 40},
        {"real", 0.25},
        {"flag", true},
        {"list", {1, "two", false}},
        {"nested", {{"inner", {{"depth", 2}}}, {"items", Value::array()}}},
        {"bytes", Value::binary({0xde, 0xad})},
    };
    {
        auto defaults = UserDefaults::open(file);
        for (const auto& [key, value] : values.items())
            defaults->setObject(key, value);
        defaults->setInteger("integer", -42);
        defaults->setBool("enabled", true);
    }

    auto reopened = UserDefaults::open(file);
    for (const auto& [key, value] : values.items())
        EXPECT_EQ(reopened->objectForKey(key), value) << key;
    EXPECT_EQ(reopened->integerForKey("integer"), -42);
    EXPECT_TRUE(reopened->boolForKey("enabled"));
    EXPECT_EQ(reopened->stringForKey("text"), "你好, Talvenor");
    // Preferences hold the push token: their folder and file are the user's alone.
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(UserDefaults, KeepsValuesItCannotExpressUntouchedWhenOtherKeysChange)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    {
        kit::PlistNode root(plist_new_dict());
        plist_dict_set_item(root.get(), "token", plist_new_data("\x00\x01\x02\x03", 4));
        plist_dict_set_item(root.get(), "installed", plist_new_date(700000000, 0));
        auto xml = kit::Plist::toXML(root.get());
        ASSERT_TRUE(xml);
        TemporaryDirectory::write(file, xml.value());
    }
    writeDefaults(file, {{"other", "value"}});

    auto reread = kit::Plist::read(file);
    ASSERT_TRUE(reread) << reread.error();
    plist_t token = plist_dict_get_item(reread.value().get(), "token");
    ASSERT_EQ(plist_get_node_type(token), PLIST_DATA);
    uint64_t length = 0;
    const char* bytes = plist_get_data_ptr(token, &length);
    EXPECT_EQ(std::string(bytes, length), std::string("\x00\x01\x02\x03", 4));
    plist_t installed = plist_dict_get_item(reread.value().get(), "installed");
    ASSERT_EQ(plist_get_node_type(installed), PLIST_DATE);
    int32_t seconds = 0;
    int32_t microseconds = 0;
    plist_get_date_val(installed, &seconds, &microseconds);
    EXPECT_EQ(seconds, 700000000);

    auto defaults = UserDefaults::open(file);
    EXPECT_EQ(defaults->objectForKey("token"), Value::binary({0, 1, 2, 3}));
    EXPECT_EQ(defaults->objectForKey("other"), "value");
}

TEST(UserDefaults, RegisteredDefaultsAreFallbacksThatAreNeverWritten)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    {
        auto defaults = UserDefaults::open(file);
        defaults->registerDefaults({{"volume", 7}, {"theme", "dark"}, {"withdrawn", 1}});
        defaults->registerDefaults({{"withdrawn", nullptr}, {"volume", 8}});
        EXPECT_EQ(defaults->integerForKey("volume"), 8);
        EXPECT_FALSE(defaults->objectForKey("withdrawn"));

        defaults->setObject("theme", "light");
        EXPECT_EQ(defaults->stringForKey("theme"), "light");
        defaults->removeObjectForKey("theme");
        EXPECT_EQ(defaults->stringForKey("theme"), "dark");
        defaults->setObject("theme", "light");
        defaults->registerDefaults(Value::array({1}));
    }

    auto reopened = UserDefaults::open(file);
    EXPECT_EQ(reopened->stringForKey("theme"), "light");
    EXPECT_FALSE(reopened->objectForKey("volume"));
}

TEST(UserDefaults, NullRemovesAKeyAndANestedNullIsRefused)
{
    TemporaryDirectory directory;
    LogLines log;
    auto defaults = UserDefaults::open(directory / "preferences.plist");
    defaults->setObject("kept", {{"a", 1}});
    defaults->setObject("kept", {{"a", nullptr}});
    EXPECT_EQ(defaults->objectForKey("kept"), Value({{"a", 1}}));
    EXPECT_EQ(count(log, kit::log::Level::error, {"kept", "null"}), 1);

    defaults->setObject("kept", nullptr);
    EXPECT_FALSE(defaults->objectForKey("kept"));

    // A NUL would cut a key or a string short, into another key or another value.
    defaults->setObject("a", "first");
    defaults->setObject(std::string("a\0b", 3), "second");
    defaults->setObject("a", std::string("fir\0st", 6));
    EXPECT_EQ(defaults->objectForKey("a"), Value("first"));
    EXPECT_EQ(count(log, kit::log::Level::error, {"NUL"}), 2);
}

TEST(UserDefaults, ReadsIntegersAndBooleansFromAnyStoredValue)
{
    TemporaryDirectory directory;
    auto defaults = UserDefaults::open(directory / "preferences.plist");
    static const struct {
        Value stored;
        int64_t integer;
        bool flag;
    } cases[] = {
        {42, 42, true},
        {-7, -7, true},
        {0, 0, false},
        {3.9, 3, true},
        {-2.5, -2, true},
        {0.5, 0, true},
        {true, 1, true},
        {false, 0, false},
        {"12abc", 12, true},
        {"  -3 apples", -3, true},
        {"0.5", 0, true},
        {"0", 0, false},
        {"YES", 0, true},
        {"yes", 0, true},
        {"true", 0, true},
        {"TRUE", 0, true},
        {"True", 0, false},
        {"no", 0, false},
        {"", 0, false},
        {Value::array({1}), 0, false},
        {{{"a", 1}}, 0, false},
        {Value::binary({1}), 0, false},
    };
    for (const auto& c : cases) {
        defaults->setObject("key", c.stored);
        EXPECT_EQ(defaults->integerForKey("key"), c.integer) << kit::toJSON(c.stored);
        EXPECT_EQ(defaults->boolForKey("key"), c.flag) << kit::toJSON(c.stored);
    }
    EXPECT_EQ(defaults->integerForKey("missing"), 0);
    EXPECT_FALSE(defaults->boolForKey("missing"));
    EXPECT_FALSE(defaults->stringForKey("missing"));
}

TEST(UserDefaults, AMissingFileMeansEmptyDefaultsAndNothingIsWrittenUntilAChange)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    {
        auto defaults = UserDefaults::open(file);
        EXPECT_FALSE(defaults->objectForKey("anything"));
        EXPECT_TRUE(defaults->synchronize());
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(UserDefaults, MovesACorruptFileAsideAndLoadsTheBackup)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    const auto backup = kit::AtomicFile::backupPath(file);
    writeDefaults(file, {{"user", "first"}});
    writeDefaults(file, {{"user", "second"}});
    const std::string goodBackup = TemporaryDirectory::read(backup);
    const std::string garbage("\x00\x13garbage\xff bytes", 16);
    TemporaryDirectory::write(file, garbage);

    LogLines log;
    {
        auto defaults = UserDefaults::open(file);
        EXPECT_EQ(defaults->stringForKey("user"), "first");

        const auto aside = filesStartingWith(directory.path(), "preferences.plist.corrupt-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(std::regex_match(aside[0].filename().string(), std::regex(R"(preferences\.plist\.corrupt-\d{8}-\d{6})")))
            << aside[0];
        EXPECT_EQ(TemporaryDirectory::read(aside[0]), garbage);
        EXPECT_EQ(count(log, kit::log::Level::warn, {file.string(), aside[0].string()}), 1);

        defaults->setObject("user", "third");
        EXPECT_TRUE(defaults->synchronize());
        EXPECT_EQ(TemporaryDirectory::read(backup), goodBackup);
    }
    EXPECT_EQ(UserDefaults::open(file)->stringForKey("user"), "third");
}

TEST(UserDefaults, ACorruptFileWithoutABackupGivesEmptyDefaults)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    // A well-formed plist that is not a dictionary is not preferences either.
    const char* inputs[] = {"", "<plist><dict><key>a</key>", "<plist><array/></plist>"};
    for (const char* input : inputs) {
        TemporaryDirectory::write(file, input);
        auto defaults = UserDefaults::open(file);
        EXPECT_FALSE(defaults->objectForKey("a")) << input;
        defaults->setInteger("a", 1);
        EXPECT_TRUE(defaults->synchronize()) << input;
    }
    EXPECT_EQ(filesStartingWith(directory.path(), "preferences.plist.corrupt-").size(), 3u);
}

TEST(UserDefaults, NeverWritesOverACorruptFileItCannotMoveAside)
{
    TemporaryDirectory directory;
    // Long enough that the name with ".corrupt-<stamp>" exceeds what the file system allows.
    const auto file = directory / (std::string(235, 'p') + ".plist");
    TemporaryDirectory::write(file, "garbage");

    LogLines log;
    {
        auto defaults = UserDefaults::open(file);
        EXPECT_EQ(count(log, kit::log::Level::error, {file.string(), "will not be saved"}), 1);
        defaults->setObject("key", "value");
        EXPECT_EQ(defaults->stringForKey("key"), "value");
        EXPECT_FALSE(defaults->synchronize());
    }
    EXPECT_EQ(TemporaryDirectory::read(file), "garbage");
}

TEST(UserDefaults, IgnoresAndRemovesATemporaryLeftByACrash)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    writeDefaults(file, {{"user", "kept"}});
    const auto leftover = kit::AtomicFile::temporaryPrefix(file) + "Xy12Zq";
    TemporaryDirectory::write(leftover, "<?xml version=\"1.0\"?><plist><dict><key>user</key><str");

    auto defaults = UserDefaults::open(file);
    EXPECT_EQ(defaults->stringForKey("user"), "kept");
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_TRUE(filesStartingWith(directory.path(), "preferences.plist.corrupt-").empty());
}

TEST(UserDefaults, KeepsEveryChangeMadeFromManyThreads)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    {
        auto defaults = UserDefaults::open(file);
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t)
            writers.emplace_back([&defaults, t] {
                for (int i = 0; i < 50; ++i) {
                    defaults->setInteger(std::to_string(t) + "." + std::to_string(i), i);
                    defaults->integerForKey(std::to_string(t) + ".0");
                }
            });
        for (auto& writer : writers)
            writer.join();
    }
    auto reopened = UserDefaults::open(file);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(reopened->integerForKey(std::to_string(t) + "." + std::to_string(i)), i);
}

TEST(UserDefaults, SettingWhatIsAlreadyThereWritesNothing)
{
    TemporaryDirectory directory;
    const auto file = directory / "preferences.plist";
    writeDefaults(file, {{"cacheModel", 0}, {"diskCache", false}, {"name", "彩票"}, {"ratio", 1.0}});
    const auto inodeOf = [&] {
        struct stat info {};
        ::stat(file.c_str(), &info);
        return info.st_ino;
    };
    const auto written = inodeOf();

    auto defaults = UserDefaults::open(file);
    defaults->setInteger("cacheModel", 0);
    defaults->setBool("diskCache", false);
    defaults->setObject("name", "彩票");
    ASSERT_TRUE(defaults->synchronize());
    // Every write replaces the file, so an untouched file keeps its inode.
    EXPECT_EQ(inodeOf(), written);

    // The same number as another type is a change.
    defaults->setInteger("ratio", 1);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_NE(inodeOf(), written);
    EXPECT_EQ(UserDefaults::open(file)->objectForKey("ratio")->type(), Value::value_t::number_integer);
}
