#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/GdkPasteboard.h"
#include "platform/ui/Pasteboard.h"
#include "tests/e2e/support/WebTest.h"
#include "tests/e2e/support/X11Clipboard.h"
#include "tests/unit/support/WaitUntil.h"

// The general pasteboard is the display's clipboard: text crosses to and from another app on the
// display, and a read is answered while the main loop keeps running (the other app here is served
// from that same loop, so a read that waited on the main thread could never be answered).
namespace kit::testing {
namespace {

class GdkPasteboardTest : public WebTest {};

TEST_F(GdkPasteboardTest, TextCrossesToAndFromAnotherAppOnTheDisplay)
{
    const auto pasteboard = Pasteboard::generalPasteboard();
    ASSERT_TRUE(std::dynamic_pointer_cast<gtk::GdkPasteboard>(pasteboard));
    const auto otherApp = X11Clipboard::open();
    ASSERT_TRUE(otherApp);

    otherApp->copy("别处复制的 text");
    ASSERT_TRUE(otherApp->ownsClipboard());
    // The clipboard learns of its new holder through the display, a moment later: until then a read
    // finds no text, so it reads again until the text is there.
    struct Reads {
        bool pending = false;
        std::optional<std::string> last;
    };
    const auto reads = std::make_shared<Reads>();
    EXPECT_TRUE(waitUntil([&] {
        if (!reads->pending) {
            reads->pending = true;
            pasteboard->readString([reads](std::optional<std::string> text) {
                reads->pending = false;
                reads->last = std::move(text);
            });
        }
        return reads->last == "别处复制的 text";
    })) << "read " << reads->last.value_or("no text");

    pasteboard->setString("复制 from Talvenor");
    ASSERT_TRUE(waitUntil([&] { return !otherApp->ownsClipboard(); })) << "the program took the clipboard";
    otherApp->paste();
    ASSERT_TRUE(waitUntil([&] { return otherApp->pasted().has_value(); }));
    EXPECT_EQ(*otherApp->pasted(), "复制 from Talvenor");
}

}  // namespace
}  // namespace kit::testing
