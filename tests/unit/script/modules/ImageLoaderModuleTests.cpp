#include <gtest/gtest.h>

#include "platform/foundation/DataURL.h"
#include "tests/unit/script/modules/CoreModuleFixture.h"
#include "tests/unit/support/LoopbackHttpServer.h"
#include "tests/unit/support/PngBomb.h"

using namespace kit;
using kit::testing::CoreModuleFixture;
using kit::testing::HttpReply;
using kit::testing::HttpRequest;
using kit::testing::LoopbackHttpServer;

// React Native's Image.getSize and prefetch: pictures read from the network, data: and file:
// addresses, decoded off the main thread, within Image's bounds.

namespace {

// A 3 × 2 PNG.
constexpr const char* pictureBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8AAQQxwFgBB0gX7h/C5SAAAAABJRU5ErkJggg==";

std::string pictureBytes()
{
    return decodeDataURL(std::string("data:image/png;base64,") + pictureBase64, 1024).value().bytes;
}

HttpReply route(const HttpRequest& request)
{
    if (request.path == "/picture.png")
        return {200, {{"Content-Type", "image/png"}}, pictureBytes()};
    if (request.path == "/private.png")
        return request.header("Authorization") == "Bearer t" ? HttpReply{200, {}, pictureBytes()} : HttpReply{401, {}, ""};
    if (request.path == "/bomb.png")
        return {200, {}, kit::testing::pngBomb(100000, 100000)};
    return {404, {}, "nothing here"};
}

}  // namespace

TEST_F(CoreModuleFixture, PictureSizesComeFromEveryKindOfAddressAndFailuresReject)
{
    LoopbackHttpServer server(route);
    kit::testing::TemporaryDirectory::write(directory / "local.png", pictureBytes());
    run("const base = '" + server.url("") + "';\nconst local = 'file://" + (directory / "local.png").string() +
        "';\nconst data = 'data:image/png;base64," + pictureBase64 + R"JS(';
const Images = NativeModules.ImageLoader;
check('http', Images.getSize(base + '/picture.png'));
check('data', Images.getSize(data));
check('file', Images.getSize(local));
check('headers', Images.getSizeWithHeaders(base + '/private.png', {Authorization: 'Bearer t'}));
check('no headers', Images.getSize(base + '/private.png'));
check('prefetch', Images.prefetchImage(base + '/picture.png'));
check('missing', Images.getSize(base + '/nowhere.png'));
check('bomb', Images.getSize(base + '/bomb.png'));
check('not a picture', Images.getSize('data:text/plain,hello'));
check('no address', Images.getSize(7));
check('other scheme', Images.prefetchImage('ftp://example.com/x.png'));
check('cache', Images.queryCache([base + '/picture.png']));
)JS");
    static const struct {
        const char* name;
        const char* expected;
    } resolved[] = {
        {"http", R"({"value": [3, 2]})"},
        {"data", R"({"value": [3, 2]})"},
        {"file", R"({"value": [3, 2]})"},
        {"headers", R"({"value": {"width": 3, "height": 2}})"},
        {"prefetch", R"({"value": true})"},
        {"cache", R"({"value": {}})"},
    };
    for (const auto& c : resolved) {
        ASSERT_TRUE(waitForRecord(c.name)) << c.name;
        EXPECT_EQ(recorded(c.name), Value::parse(c.expected)) << c.name;
    }
    for (const char* name : {"no headers", "missing", "bomb", "not a picture", "no address", "other scheme"}) {
        ASSERT_TRUE(waitForRecord(name)) << name;
        const Value outcome = recorded(name);
        EXPECT_TRUE(outcome.contains("code") && !outcome.contains("value")) << name << ": " << toJSON(outcome);
    }
    EXPECT_EQ(recorded("missing")["message"], "the server answered 404");
}
