#include <gtest/gtest.h>
#include <glib.h>

#include <map>
#include <optional>

#include "platform/foundation/Unique.h"
#include "platform/script/views/PictureLoader.h"
#include "tests/unit/script/views/SolidPng.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/PngBomb.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/WaitUntil.h"

using namespace kit;
using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;
using kit::testing::TemporaryDirectory;
using kit::testing::waitUntil;

// The image views' pictures: read from http(s), data: and file: addresses off the main thread, decoded
// within Image's bounds, kept by address; every other address refused.

namespace {

HttpReply route(const HttpRequest& request)
{
    if (request.path == "/red.png")
        return {200, {{"Content-Type", "image/png"}}, kit::testing::solidPng(4, 3, 1, 0, 0)};
    if (request.path == "/private.png")
        return request.header("Authorization") == "Bearer t" ? HttpReply{200, {}, kit::testing::solidPng(2, 2, 0, 0, 1)}
                                                             : HttpReply{401, {}, ""};
    if (request.path == "/bomb.png")
        return {200, {}, kit::testing::pngBomb(100000, 100000)};
    if (request.path == "/text")
        return {200, {}, "not a picture"};
    return {404, {}, "nothing here"};
}

std::string dataAddress(const std::string& bytes)
{
    const Unique<gchar, g_free> encoded(
        g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
    return std::string("data:image/png;base64,") + encoded.get();
}

class PictureLoaderTest : public ::testing::Test {
protected:
    // Loads each address and waits for every answer: the picture's size, or the failure's text.
    std::map<std::string, Result<Size>> loadAll(const std::vector<std::pair<std::string, Value>>& addresses)
    {
        auto answers = std::make_shared<std::map<std::string, Result<Size>>>();
        for (const auto& [uri, headers] : addresses)
            loader->load(uri, headers, [answers, uri = uri](Result<PictureLoader::Picture> picture) {
                answers->emplace(uri, picture ? Result<Size>(picture.value().size) : Result<Size>::failure(picture.error()));
            });
        EXPECT_TRUE(waitUntil([&] { return answers->size() == addresses.size(); }));
        return *answers;
    }

    LoopbackHttpServer server{route};
    TemporaryDirectory directory;
    std::shared_ptr<PictureLoader> loader = PictureLoader::create();
};

}  // namespace

TEST_F(PictureLoaderTest, PicturesComeFromTheNetworkDataAndFileAddresses)
{
    TemporaryDirectory::write(directory / "green.png", kit::testing::solidPng(5, 6, 0, 1, 0));
    const std::string file = "file://" + (directory / "green.png").string();
    const std::string data = dataAddress(kit::testing::solidPng(7, 1, 0, 0, 0));
    const auto answers = loadAll({{server.url("/red.png"), nullptr},
                                  {server.url("/private.png"), Value{{"Authorization", "Bearer t"}}},
                                  {file, nullptr},
                                  {data, nullptr}});
    static const struct {
        const char* name;
        Size size;
    } expected[] = {{"/red.png", {4, 3}}, {"/private.png", {2, 2}}, {"file", {5, 6}}, {"data", {7, 1}}};
    const std::map<std::string, std::string> uris = {{"/red.png", server.url("/red.png")},
                                                     {"/private.png", server.url("/private.png")},
                                                     {"file", file},
                                                     {"data", data}};
    for (const auto& c : expected) {
        const auto& answer = answers.at(uris.at(c.name));
        ASSERT_TRUE(answer) << c.name << ": " << answer.error();
        EXPECT_EQ(answer.value(), c.size) << c.name;
    }
}

TEST_F(PictureLoaderTest, AKeptPictureAnswersAtOnceWithoutAnotherRequest)
{
    const std::string uri = server.url("/red.png");
    // Two views asking together share one request.
    loadAll({{uri, nullptr}});
    EXPECT_TRUE(loader->cache().contains(uri));
    std::optional<Size> again;
    loader->load(uri, nullptr, [&](Result<PictureLoader::Picture> picture) { again = picture.value().size; });
    EXPECT_EQ(again, (Size{4, 3})) << "answered before load returned";
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(PictureLoaderTest, LoadsOfOneAddressUnderWayShareOneRequest)
{
    const std::string uri = server.url("/red.png");
    int answered = 0;
    for (int i = 0; i < 3; ++i)
        loader->load(uri, nullptr, [&](Result<PictureLoader::Picture> picture) { answered += picture.ok(); });
    ASSERT_TRUE(waitUntil([&] { return answered == 3; }));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(PictureLoaderTest, EvictedPicturesAreReadAgain)
{
    // Room for one 4 x 3 picture (48 bytes) only.
    loader = PictureLoader::create(60);
    const std::string red = server.url("/red.png");
    const std::string blue = server.url("/private.png");
    loadAll({{red, nullptr}});
    loadAll({{blue, Value{{"Authorization", "Bearer t"}}}});
    EXPECT_FALSE(loader->cache().contains(red));
    EXPECT_TRUE(loader->cache().contains(blue));
    loadAll({{red, nullptr}});
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(PictureLoaderTest, OtherSchemesAndBadPicturesFailWithWhy)
{
    TemporaryDirectory::write(directory / "note.txt", "hello");
    static const struct {
        const char* name;
        std::string uri;
        const char* why;
    } cases[] = {
        {"ftp", "ftp://127.0.0.1/x.png", "only http, https, data: and file: addresses"},
        {"javascript", "javascript:alert(1)", "only http, https, data: and file: addresses"},
        {"relative", "assets/logo.png", "only http, https, data: and file: addresses"},
        {"resource", "resource:///org/gtk/x.png", "only http, https, data: and file: addresses"},
        {"another machine", "file://example.com/etc/x.png", "no file of this machine"},
        {"missing file", "file:///nowhere/at/all.png", "no such file"},
        {"a folder", "file:///tmp", "no such file"},
        {"device", "file:///dev/zero", "no such file"},
        {"not a picture", "file://" + (directory / "note.txt").string(), "no picture"},
        {"text data", "data:text/plain,hello", "no picture"},
        {"missing", server.url("/nowhere.png"), "the server answered 404"},
        {"refused", server.url("/private.png"), "the server answered 401"},
        {"bomb", server.url("/bomb.png"), "could not be decoded"},
        {"text answer", server.url("/text"), "no picture"},
    };
    std::vector<std::pair<std::string, Value>> addresses;
    for (const auto& c : cases)
        addresses.push_back({c.uri, nullptr});
    const auto answers = loadAll(addresses);
    for (const auto& c : cases) {
        const auto& answer = answers.at(c.uri);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_NE(answer.error().find(c.why), std::string::npos) << c.name << ": " << answer.error();
        EXPECT_FALSE(loader->cache().contains(c.uri)) << c.name;
    }
}
