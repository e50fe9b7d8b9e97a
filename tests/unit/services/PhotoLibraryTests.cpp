/*
 * Checks how a photo library asks for permission, remembers the answer and writes pictures to
 * disk. The fixture gives each test a temporary home, a hand-driven main loop and a window whose
 * root controller can present the question. Answers are given by touching the alert's real
 * buttons, and they are kept in a preferences file that a second library reads back. Saving is
 * checked through the files that end up in the pictures directory.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/UserDefaults.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/testing/ManualMainLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "tests/unit/support/TemporaryDirectory.h"
#include "tests/unit/support/TestApp.h"
#include "tests/unit/support/WaitUntil.h"

using kit::PhotoLibrary;

namespace {

namespace fs = std::filesystem;

// The length is given because the data holds zero bytes; built from the pointer alone, the string
// would stop at the first of them.
const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF", 10);

class PhotoLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loop = kit::testing::ManualMainLoop::install();
        window = TestApp::freshWindow();
        root = kit::ViewController::create();
        window->setRootViewController(root);
        window->layoutIfNeeded();
    }
    void TearDown() override
    {
        // The application object is shared by the whole process, so its delegate is cleared before
        // the next test.
        kit::Application::shared().setDelegate({});
        kit::testing::ManualMainLoop::uninstall();
    }

    // Each call opens the same file, so a later call can read what an earlier one has
    // synchronized.
    std::shared_ptr<kit::UserDefaults> defaults() { return kit::UserDefaults::open(home / "preferences.plist"); }
    // Null when nothing is presented or when what is presented is not an alert, so it also serves
    // to check that no question is up.
    std::shared_ptr<kit::AlertController> question() const
    {
        return std::dynamic_pointer_cast<kit::AlertController>(root->presentedViewController());
    }
    // Searches the whole window, depth first, for a button with this title and touches its middle.
    // A failed ASSERT here leaves only this helper, not the test that called it.
    void tap(const std::string& title)
    {
        // A std::function rather than auto, because the lambda has to call itself by name for the
        // subviews.
        std::function<std::shared_ptr<kit::Button>(const std::shared_ptr<kit::View>&)> find =
            [&](const std::shared_ptr<kit::View>& view) {
                if (auto found = std::dynamic_pointer_cast<kit::Button>(view); found && found->currentTitle() == title)
                    return found;
                for (const auto& subview : view->subviews()) {
                    if (auto found = find(subview))
                        return found;
                }
                return std::shared_ptr<kit::Button>();
            };
        auto button = find(window);
        ASSERT_TRUE(button) << title;
        // Converting to nullptr gives the window's coordinates, which sendTouch takes.
        const kit::Point middle = button->convertRectTo(button->bounds(), nullptr).center();
        window->sendTouch(kit::TouchPhase::began, middle);
        window->sendTouch(kit::TouchPhase::ended, middle);
    }
    // With an error_code, a directory that does not exist gives an empty list instead of an
    // exception.
    std::vector<fs::path> files(const fs::path& directory) const
    {
        std::vector<fs::path> found;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directory, error))
            found.push_back(entry.path());
        return found;
    }

    kit::testing::TemporaryDirectory home;
    std::shared_ptr<kit::testing::ManualMainLoop> loop;
    std::shared_ptr<kit::Window> window;
    std::shared_ptr<kit::ViewController> root;
};

}  // namespace

TEST_F(PhotoLibraryTest, TheUserIsAskedOnceAndTheAnswerIsKept)
{
    static const struct {
        const char* button;
        kit::PHAuthorizationStatus status;
    } cases[] = {{"允许", kit::PHAuthorizationStatusAuthorized}, {"不允许", kit::PHAuthorizationStatusDenied}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // The second round must start without the first round's answer, or the library would not
        // ask.
        fs::remove(home / "preferences.plist");
        auto kept = defaults();
        auto library = PhotoLibrary::create(home / "Pictures", kept);
        EXPECT_EQ(library->authorizationStatus(), kit::PHAuthorizationStatusNotDetermined);

        std::vector<kit::PHAuthorizationStatus> answers;
        library->requestAuthorization([&](auto status) { answers.push_back(status); });
        auto asked = question();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->title(), "允许 Talvenor 保存图片到相册？");
        EXPECT_EQ(asked->actions().size(), 2u);
        // Asked while the first question is still up: no second alert may appear, and one tap must
        // answer both callbacks, which is why the status is expected twice below.
        library->requestAuthorization([&](auto status) { answers.push_back(status); });
        EXPECT_EQ(question(), asked) << "a second request waits for the same answer";
        loop->advance(0.3);

        tap(c.button);
        loop->advance(0.3);
        EXPECT_EQ(answers, (std::vector<kit::PHAuthorizationStatus>{c.status, c.status}));
        EXPECT_EQ(question(), nullptr);
        // The answer has to be on disk before the file is opened again below, as it would be at
        // the next launch.
        ASSERT_TRUE(kept->synchronize());

        auto later = PhotoLibrary::create(home / "Pictures", defaults());
        EXPECT_EQ(later->authorizationStatus(), c.status);
        later->requestAuthorization([&](auto status) { answers.push_back(status); });
        EXPECT_EQ(question(), nullptr) << "never asked again";
        loop->runUntilIdle();
        EXPECT_EQ(answers.back(), c.status);
    }
}

TEST_F(PhotoLibraryTest, AnUnreadableKeptAnswerOrNoScreenLeavesItNotDetermined)
{
    auto kept = defaults();
    // Two kinds of bad value are tried: one of the wrong type, then an integer that is not a known
    // status. Neither may count as permission or as refusal.
    kept->setObject(PhotoLibrary::authorizationStatusKey, "yes");
    auto library = PhotoLibrary::create(home / "Pictures", kept);
    EXPECT_EQ(library->authorizationStatus(), kit::PHAuthorizationStatusNotDetermined);
    kept->setInteger(PhotoLibrary::authorizationStatusKey, 7);
    EXPECT_EQ(library->authorizationStatus(), kit::PHAuthorizationStatusNotDetermined);

    kept->removeObjectForKey(PhotoLibrary::authorizationStatusKey);
    // Without a root controller there is nothing to present the question on. The caller must still
    // get an answer, and nothing may be stored, so that the user can be asked another time.
    window->setRootViewController(nullptr);
    // Empty until the callback runs, so a request that is never answered fails the comparison
    // below.
    std::optional<kit::PHAuthorizationStatus> answer;
    library->requestAuthorization([&](auto status) { answer = status; });
    loop->runUntilIdle();
    EXPECT_EQ(answer, kit::PHAuthorizationStatusNotDetermined);
    EXPECT_FALSE(kept->objectForKey(PhotoLibrary::authorizationStatusKey));
}

TEST_F(PhotoLibraryTest, PicturesAreWrittenToNewFilesNamedByTheirFormat)
{
    const fs::path pictures = home / "Pictures" / "Talvenor";
    // No permission is asked for or stored here, so these saves do not depend on the answer.
    auto library = PhotoLibrary::create(pictures, defaults());
    std::vector<std::string> outcomes;
    const auto record = [&](kit::Result<fs::path> saved) {
        outcomes.push_back(saved ? saved.value().extension().string() : "refused");
    };
    library->saveImageData(png, record);
    // The same bytes once more: the second save must get a file of its own and not overwrite the
    // first.
    library->saveImageData(png, record);
    library->saveImageData(jpeg, record);
    library->saveImageData("<html>not a picture</html>", record);
    // The saves are written on other threads; the manual loop (not the real main queue that
    // waitUntil runs) waits for their answers, as long as the tests wait for anything.
    ASSERT_TRUE(loop->runUntil([&] { return outcomes.size() == 4; }, kit::testing::waitBound));
    // The saves may finish in any order, so the outcomes are compared without order. A multiset
    // still counts both ".png" entries, which a set would merge into one.
    EXPECT_EQ(std::multiset<std::string>(outcomes.begin(), outcomes.end()),
              (std::multiset<std::string>{".png", ".png", ".jpg", "refused"}));

    const auto written = files(pictures);
    // Four saves and three files: the refused one leaves nothing behind.
    ASSERT_EQ(written.size(), 3u) << "no temporaries are left beside them";
    std::multiset<std::string> contents;
    for (const auto& file : written) {
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(file.filename().string().rfind("Talvenor_", 0), 0u) << file;
        contents.insert(kit::testing::TemporaryDirectory::read(file));
    }
    EXPECT_EQ(contents, (std::multiset<std::string>{png, png, jpeg}));
}
