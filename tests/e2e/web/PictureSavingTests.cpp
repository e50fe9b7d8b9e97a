/*
 * Drives the app's game page controller against a local server, with the photo album in a
 * temporary directory. openGamePage needs serve to have been called, since it builds the
 * preferences, album, window and page and then waits for the load. holdPicture puts a finger down
 * and leaves it there; each test waits for its outcome, a sheet or a log line, and then ends the
 * touch at the returned point. The album and the application delegate are process-wide, so
 * TearDown takes both out again.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "app/AppDelegate.h"
#include "pages/HDWebController.h"
#include "platform/foundation/Unique.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "tests/e2e/support/WebTest.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/PngBomb.h"
#include "tests/unit/support/TemporaryDirectory.h"

// A legacy game page in the real engine: a finger held on a picture the game drew (a data: PNG) offers
// it for saving, and saving writes its bytes to the photo album; a picture too large to show, or one
// whose answer never ends, is refused without a sheet.
namespace kit::testing {
namespace {

// A 2 × 2 orange PNG.
const std::string png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00"
    "\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\x3f\xdb\x12\x88\x18\x20\x14\x00\x36\x3a\x07"
    "\x4d\xae\x54\xea\x7e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which then fails the comparison with the picture.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A page showing `picture` over the whole window.
HttpReply gamePage(const std::string& picture)
{
    return HttpReply{200,
                     {{"Content-Type", "text/html; charset=utf-8"}},
                     "<style>body { margin: 0 } img { display: block; width: 100vw; height: 100vh }</style><img src='" +
                         picture + "'>"};
}

// The served game page at /game.html as a legacy game page in the app, with a photo album that may be
// written to.
class PictureSavingTest : public WebTest {
protected:
    void openGamePage()
    {
        defaults_ = UserDefaults::open(home_ / "preferences.plist");
        // Permission is stored before the album is created over the same preferences, so saving
        // does not depend on an answer from a user.
        defaults_->setInteger(PhotoLibrary::authorizationStatusKey, PHAuthorizationStatusAuthorized);
        PhotoLibrary::install(PhotoLibrary::create(album(), defaults_));
        // Being static, one delegate serves all tests of this fixture and outlives each of them.
        // That is why TearDown has to take the window off it again.
        static const auto app = AppDelegate::create();
        app_ = app;
        app_->setWindow(window);
        Application::shared().setDelegate(app_);
        // A plain controller sits at the root, so the game page is pushed above it and TearDown
        // can pop it.
        navigation_ = NavigationController::create(ViewController::create());
        window->setRootViewController(navigation_);
        GameModel model;
        model.blockRotation = 2;
        model.gameUrl = address("/game.html");
        page_ = HDWebController::initWithGameModel(std::make_shared<GameModel>(model));
        navigation_->pushViewController(page_, false);
        ASSERT_TRUE(waitUntil([&] { return page_->hasLoadFinish(); })) << "the page never loaded";
    }
    // A finger held in the middle of the page.
    Point holdPicture()
    {
        // The web view is taken to be the last subview of the content view; a view added above it
        // would receive this calculation instead.
        const auto web = page_->hdContentView()->subviews().back();
        // Touches are sent to the window, so the web view's bounds are converted out of its own
        // coordinates first. The picture fills the whole page, so the middle is sure to hit it.
        const Rect onPage = web->convertRectTo(web->bounds(), nullptr);
        const Point finger{onPage.midX(), onPage.midY()};
        window->sendTouch(TouchPhase::began, finger);
        return finger;
    }
    std::filesystem::path album() const { return home_ / "Pictures"; }
    bool albumIsEmpty() const
    {
        std::error_code error;
        // A folder that does not exist yet counts as empty. The error_code overloads do not throw
        // on a file system error, which lets waitUntil poll this.
        return !std::filesystem::is_directory(album(), error) || std::filesystem::is_empty(album(), error);
    }

    void TearDown() override
    {
        // The pointers are checked because a test may stop before openGamePage has set them. The
        // page is popped while the album and the delegate are still in place, and the base class
        // cleans up last because the window is used until then.
        if (navigation_)
            navigation_->popViewController(false);
        PhotoLibrary::install(nullptr);
        Application::shared().setDelegate({});
        if (app_)
            app_->setWindow(nullptr);
        WebTest::TearDown();
    }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // preferences and the page that work inside it.
    TemporaryDirectory home_;
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<NavigationController> navigation_;
    std::shared_ptr<HDWebController> page_;
};

// The web engine asks with its user agent and gets a real picture to show; the app's own reading of
// the picture, which sends none, gets `forTheApp`.
LoopbackHttpServer::Handler pictureServer(std::function<HttpReply()> forTheApp)
{
    // The reply function is captured by value, because the handler goes on being called after
    // pictureServer has returned.
    return [forTheApp](const HttpRequest& request) {
        if (request.path == "/game.html")
            return gamePage("/picture.png");
        if (request.header("User-Agent"))
            return HttpReply{200, {{"Content-Type", "image/png"}}, png};
        return forTheApp();
    };
}

}  // namespace

TEST_F(PictureSavingTest, AHeldDataPictureIsOfferedAndSavedWithItsBytes)
{
    // The size is passed along because the PNG contains zero bytes, which would end a plain C
    // string early. Unique releases GLib's buffer with g_free.
    const Unique<gchar, g_free> encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    const std::string picture = "data:image/png;base64," + std::string(encoded.get());
    serve([picture](const HttpRequest&) { return gamePage(picture); });
    openGamePage();

    const Point finger = holdPicture();
    // The finger is still down here, so the sheet has to come from the hold itself and not from
    // the release.
    ASSERT_TRUE(waitUntil([&] { return page_->presentedViewController() != nullptr; })) << "no sheet came up";
    window->sendTouch(TouchPhase::ended, finger);
    auto sheet = std::dynamic_pointer_cast<AlertController>(page_->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0]->title(), "保存图片到手机");
    sheet->actions()[0]->perform();

    ASSERT_TRUE(waitUntil([&] { return !albumIsEmpty(); })) << "nothing was saved";
    // The name of the saved file is left open; the first entry in the album is compared by content
    // alone.
    EXPECT_EQ(fileBytes(std::filesystem::directory_iterator(album())->path()), png);
}

TEST_F(PictureSavingTest, AHeldPictureTooLargeToShowIsRefusedUndecodedAndNotOffered)
{
    // The page shows the small picture, while the app's own read gets one of 20000 × 20000, or 400
    // million pixels. At four bytes a pixel, decoding it would take 1.6 GB, so the refusal has to
    // come from the declared size.
    serve(pictureServer([] { return HttpReply{200, {{"Content-Type", "image/png"}}, pngBomb(20000, 20000)}; }));
    openGamePage();
    LogLines log;

    const auto start = std::chrono::steady_clock::now();
    const Point finger = holdPicture();
    // With no sheet to wait for, this log line marks the end of the attempt. The checks below for
    // no sheet and an empty album would prove nothing if made earlier.
    ASSERT_TRUE(waitUntil([&] { return log.any("HDWebVC: the pressed picture cannot be shown; nothing to save"); }));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    window->sendTouch(TouchPhase::ended, finger);
    EXPECT_TRUE(log.any("image: a 20000x20000 pixel png picture is refused before decoding"));
    EXPECT_FALSE(page_->presentedViewController());
    EXPECT_TRUE(albumIsEmpty());
    std::printf("[ measured ] from the finger to the refusal: %.0f ms\n", elapsed.count() * 1000);
}

TEST_F(PictureSavingTest, AHeldPictureWhoseAnswerNeverEndsIsCutOffAtTheLimitAndNotOffered)
{
    // The limit in the expected message, 20971520 bytes, is 20 × 1024 × 1024, the same as 320
    // blocks of the 64 KiB used here.
    serve(pictureServer([] { return HttpReply::streaming(std::string(64 * 1024, '\x89')); }));
    openGamePage();
    LogLines log;

    const auto start = std::chrono::steady_clock::now();
    const Point finger = holdPicture();
    ASSERT_TRUE(waitUntil([&] { return log.any("could not be read: The resource is larger than allowed."); }));
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    window->sendTouch(TouchPhase::ended, finger);
    EXPECT_TRUE(log.any("longer than the limit of 20971520 bytes (error -1103)"));
    // Reporting the error is not enough: the app must also drop the connection, which shows on the
    // server as a stream ended by its client.
    EXPECT_TRUE(server().waitForStreamsEndedByClient(1, 20)) << "the server kept sending";
    EXPECT_FALSE(page_->presentedViewController());
    EXPECT_TRUE(albumIsEmpty());
    std::printf("[ measured ] from the finger to the error: %.0f ms, %zu bytes sent\n", elapsed.count() * 1000,
                server().streamedBytes());
}

}  // namespace kit::testing
