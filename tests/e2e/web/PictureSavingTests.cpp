#include <gtest/gtest.h>

#include <glib.h>

#include <filesystem>
#include <fstream>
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
#include "tests/unit/support/TemporaryDirectory.h"

// A legacy game page in the real engine: a finger held on a picture the game drew (a data: PNG) offers
// it for saving, and saving writes its bytes to the photo album.
namespace kit::testing {
namespace {

// A 2 × 2 orange PNG.
const std::string png(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x02\x08\x02\x00\x00"
    "\x00\xfd\xd4\x9a\x73\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\x3f\xdb\x12\x88\x18\x20\x14\x00\x36\x3a\x07"
    "\x4d\xae\x54\xea\x7e\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    73);

class PictureSavingTest : public WebTest {};

std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST_F(PictureSavingTest, AHeldDataPictureIsOfferedAndSavedWithItsBytes)
{
    const Unique<gchar, g_free> encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    const std::string picture = "data:image/png;base64," + std::string(encoded.get());
    serve([picture](const HttpRequest&) {
        return html("<style>body { margin: 0 } img { display: block; width: 100vw; height: 100vh }</style><img src='" +
                    picture + "'>");
    });
    TemporaryDirectory home;
    const auto defaults = UserDefaults::open(home / "preferences.plist");
    defaults->setInteger(PhotoLibrary::authorizationStatusKey, PHAuthorizationStatusAuthorized);
    PhotoLibrary::install(PhotoLibrary::create(home / "Pictures", defaults));

    static const auto app = AppDelegate::create();
    app->setWindow(window);
    Application::shared().setDelegate(app);
    auto navigation = NavigationController::create(ViewController::create());
    window->setRootViewController(navigation);
    GameModel model;
    model.blockRotation = 2;
    model.gameUrl = address("/game.html");
    auto page = HDWebController::initWithGameModel(std::make_shared<GameModel>(model));
    navigation->pushViewController(page, false);
    ASSERT_TRUE(waitUntil([&] { return page->hasLoadFinish(); })) << "the page never loaded";

    const auto web = page->hdContentView()->subviews().back();
    const Rect onPage = web->convertRectTo(web->bounds(), nullptr);
    const Point finger{onPage.midX(), onPage.midY()};
    window->sendTouch(TouchPhase::began, finger);
    ASSERT_TRUE(waitUntil([&] { return page->presentedViewController() != nullptr; })) << "no sheet came up";
    window->sendTouch(TouchPhase::ended, finger);
    auto sheet = std::dynamic_pointer_cast<AlertController>(page->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->actions().size(), 2u);
    EXPECT_EQ(sheet->actions()[0]->title(), "保存图片到手机");
    sheet->actions()[0]->perform();

    const auto album = home / "Pictures";
    const auto saved = [&] {
        std::error_code error;
        return std::filesystem::is_directory(album, error) && !std::filesystem::is_empty(album, error);
    };
    ASSERT_TRUE(waitUntil(saved)) << "nothing was saved";
    EXPECT_EQ(fileBytes(std::filesystem::directory_iterator(album)->path()), png);

    navigation->popViewController(false);
    PhotoLibrary::install(nullptr);
    Application::shared().setDelegate({});
    app->setWindow(nullptr);
}

}  // namespace kit::testing
