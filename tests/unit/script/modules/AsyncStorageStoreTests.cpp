#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Value.h"
#include "platform/script/modules/AsyncStorageStore.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TemporaryDirectory.h"

using namespace kit;
using kit::testing::LogLines;
using kit::testing::TemporaryDirectory;

// The file behind AsyncStorage: what it keeps outlives the program, and no write is ever half done.

namespace {

using Values = std::vector<std::optional<std::string>>;

class AsyncStorageStoreTest : public ::testing::Test {
protected:
    std::shared_ptr<AsyncStorageStore> open(std::size_t bound = AsyncStorageStore::defaultMaximumTotalBytes)
    {
        return AsyncStorageStore::open(file, bound);
    }
    std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename());
        std::sort(files.begin(), files.end());
        return files;
    }

    TemporaryDirectory directory;
    std::filesystem::path file = directory / "async-storage" / "manifest.json";
    LogLines logged;
};

}  // namespace

TEST_F(AsyncStorageStoreTest, WhatIsSetOutlivesTheStoreAndWhatIsRemovedDoesNot)
{
    {
        const auto store = open();
        EXPECT_TRUE(store->set({{"token", "a1"}, {"名字", "小明"}, {"gone", "soon"}, {"token", "a2"}}).empty())
            << "a later pair of the same key wins";
        EXPECT_TRUE(store->remove({"gone", "never there"}).empty());
    }
    // A write that crashed before its rename leaves a temporary, which the next start removes.
    TemporaryDirectory::write(AtomicFile::temporaryPrefix(file) + "Ab12Cd", "{\"half");

    const auto reopened = open();
    EXPECT_EQ(reopened->values({"token", "名字", "gone"}), (Values{"a2", "小明", std::nullopt}));
    EXPECT_EQ(reopened->allKeys(), (std::vector<std::string>{"token", "名字"}));
    EXPECT_EQ(reopened->totalBytes(), std::string("token").size() + 2 + std::string("名字小明").size());
    EXPECT_EQ(filesIn(file.parent_path()), (std::vector<std::filesystem::path>{"manifest.json"}));
    EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none)
        << "the member's data is private";

    EXPECT_TRUE(reopened->clear());
    EXPECT_TRUE(open()->allKeys().empty());
}

TEST_F(AsyncStorageStoreTest, AWriteWhoseFileCannotBeReplacedChangesNothing)
{
    const auto store = open();
    ASSERT_TRUE(store->set({{"kept", "1"}}).empty());
    // A directory where the file goes: the temporary is written, but cannot be renamed over it.
    const auto saved = TemporaryDirectory::read(file);
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "in the way");

    for (const auto& failures : {store->set({{"kept", "2"}, {"new", "3"}}), store->merge({{"new", "{}"}}),
                                 store->remove({"kept"})}) {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_FALSE(failures[0].key) << "the write failed as a whole";
        EXPECT_NE(failures[0].message.find("could not save its file, so nothing of this write was kept"),
                  std::string::npos)
            << failures[0].message;
    }
    EXPECT_FALSE(store->clear());
    EXPECT_EQ(store->values({"kept", "new"}), (Values{"1", std::nullopt}));
    EXPECT_EQ(filesIn(file.parent_path()), (std::vector<std::filesystem::path>{"manifest.json"}))
        << "no temporary is left behind";

    std::filesystem::remove_all(file);
    TemporaryDirectory::write(file, saved);
    EXPECT_TRUE(store->set({{"new", "3"}}).empty()) << "the store writes again once it can";
    EXPECT_EQ(open()->values({"kept", "new"}), (Values{"1", "3"}));
}

TEST_F(AsyncStorageStoreTest, AWriteThatWouldPassTheBoundIsRefusedWhole)
{
    constexpr std::size_t bound = 24;
    const auto store = open(bound);
    ASSERT_TRUE(store->set({{"a", "12345"}}).empty());
    const auto before = TemporaryDirectory::read(file);

    // 6 bytes kept; each of these would bring the store to 26.
    const std::vector<AsyncStorageStore::Failures> refused = {
        store->set({{"b", "123456789"}, {"c", "123456789"}}),
        store->merge({{"b", "123456789"}, {"c", "123456789"}}),
    };
    for (const auto& failures : refused) {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_FALSE(failures[0].key);
        EXPECT_EQ(failures[0].message, "AsyncStorage is full: this write would bring it to 26 bytes, past its limit of "
                                       "24 bytes; nothing of it was written");
    }
    EXPECT_EQ(store->values({"a", "b", "c"}), (Values{"12345", std::nullopt, std::nullopt}));
    EXPECT_EQ(TemporaryDirectory::read(file), before);
    EXPECT_TRUE(logged.any("AsyncStorage is full"));

    EXPECT_TRUE(store->set({{"b", "123456789"}, {"c", "1234567"}}).empty()) << "exactly at the bound is allowed";
    EXPECT_EQ(store->totalBytes(), bound);

    // A store past a smaller bound (kept under a larger one) may still shrink, but not grow.
    const auto smaller = open(10);
    EXPECT_EQ(smaller->set({{"d", "1"}}).size(), 1u);
    EXPECT_TRUE(smaller->remove({"b"}).empty());
    EXPECT_TRUE(smaller->set({{"c", "1"}}).empty());
    EXPECT_EQ(smaller->values({"a", "b", "c"}), (Values{"12345", std::nullopt, "1"}));
}

TEST_F(AsyncStorageStoreTest, MergeJoinsJSONObjectsAsTheIOSModuleDoes)
{
    static const struct {
        const char* key;
        const char* stored;  // nullptr: no value yet
        const char* merged;
        const char* expected;  // JSON to compare with, or the text of the failure
        bool fails;
    } cases[] = {
        {"new", nullptr, "not even JSON", "not even JSON", false},
        {"deep", R"({"a":1,"b":{"c":1,"d":{"e":1}}})", R"({"b":{"d":{"f":2},"g":3},"h":4})",
         R"({"a":1,"b":{"c":1,"d":{"e":1,"f":2},"g":3},"h":4})", false},
        {"arrays", R"({"a":[1,2],"b":"x"})", R"({"a":[3]})", R"({"a":[3],"b":"x"})", false},
        {"object over value", R"({"a":7})", R"({"a":{"b":1}})", R"({"a":{"b":1}})", false},
        {"value over object", R"({"a":{"b":1}})", R"({"a":null})", R"({"a":null})", false},
        {"stored is no object", "[1,2]", R"({"a":1})", "Cannot merge into the value of \"stored is no object\": it is not a JSON object", true},
        {"stored is no JSON", "plain text", R"({"a":1})", "Cannot merge into the value of \"stored is no JSON\"", true},
        {"new is no object", R"({"a":1})", "3", "Cannot merge the new value of \"new is no object\": it is not a JSON object", true},
        {"new is no JSON", R"({"a":1})", "{oops", "Cannot merge the new value of \"new is no JSON\"", true},
    };
    // Compared as JSON where the text is JSON: the merged text's members may come in another order.
    const auto json = [](const std::string& text) {
        auto parsed = parseJSON(text);
        return parsed ? parsed.value() : Value(text);
    };
    const auto store = open();
    AsyncStorageStore::Pairs stored, merged;
    for (const auto& c : cases) {
        if (c.stored)
            stored.emplace_back(c.key, c.stored);
        merged.emplace_back(c.key, c.merged);
    }
    ASSERT_TRUE(store->set(stored).empty());
    const auto failures = store->merge(merged);

    for (const auto& c : cases) {
        const auto value = store->values({c.key})[0];
        ASSERT_TRUE(value) << c.key;
        const auto failure = std::find_if(failures.begin(), failures.end(), [&](const auto& f) { return f.key == c.key; });
        if (c.fails) {
            ASSERT_NE(failure, failures.end()) << c.key;
            EXPECT_EQ(failure->message.rfind(c.expected, 0), 0u) << failure->message;
            EXPECT_EQ(*value, c.stored) << c.key << ": a key that fails keeps its value";
        } else {
            EXPECT_EQ(failure, failures.end()) << c.key << ": " << failure->message;
            EXPECT_EQ(json(*value), json(c.expected)) << c.key << " holds " << *value;
        }
    }
    EXPECT_EQ(failures.size(), 4u) << "the keys that merged were written together";
    EXPECT_EQ(open()->values({"deep"}), store->values({"deep"}));
}

TEST_F(AsyncStorageStoreTest, ACorruptFileIsMovedAsideAndTheStoreStartsEmpty)
{
    static const struct {
        const char* name;
        const char* contents;
        const char* reason;
    } cases[] = {
        {"not JSON", "{\"token\": \"a1\", \"cut off", "it is not JSON"},
        {"empty", "", "it is not JSON"},
        {"no object", R"(["token", "a1"])", "it does not hold a JSON object"},
        {"a value that is no text", R"({"token": "a1", "count": 3})", "the value of \"count\" is not a text"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        TemporaryDirectory::write(file, c.contents);
        logged.take();

        const auto store = open();
        EXPECT_TRUE(store->allKeys().empty()) << c.name;
        const auto files = filesIn(file.parent_path());
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0].string().rfind("manifest.json.corrupt-", 0), 0u) << c.name;
        EXPECT_EQ(TemporaryDirectory::read(file.parent_path() / files[0]), c.contents) << c.name << ": nothing is lost";
        const auto lines = logged.lines(log::Level::warn);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_NE(lines[0].find(c.reason), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("moved it aside"), std::string::npos) << lines[0];

        EXPECT_TRUE(store->set({{"token", "b2"}}).empty()) << c.name;
        EXPECT_EQ(open()->values({"token"}), (Values{"b2"})) << c.name;
    }
}
