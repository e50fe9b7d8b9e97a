/*
 * Checks the GIO-backed URL opener, directly and through Application::shared(), using desktop
 * files and a mimeapps.list written under the test display's own root folder. One test covers
 * addresses that are refused; the other follows an accepted address through a registered handler
 * into a file and reads it back. openURL reports through a callback, so both tests wait for an
 * optional to be filled before reading it. The handler's files must be on disk before canOpenURL
 * can turn true.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/gtk/GioURLOpener.h"
#include "platform/ui/Application.h"
#include "tests/e2e/support/DisplayEnvironment.h"
#include "tests/e2e/support/WebTest.h"

namespace kit::testing {
namespace {

using GioURLOpenerTest = WebTest;

// Dereferences the parse result unchecked, so the text must be one that URL::parse accepts.
URL urlOf(const char* text)
{
    return *URL::parse(text);
}

TEST_F(GioURLOpenerTest, LocalAddressesAndSchemesWithoutAHandlerAreNeverOpened)
{
    gtk::GioURLOpener opener;
    for (const char* local : {"file:///etc/passwd", "data:text/plain,hi", "javascript:alert(1)", "about:blank",
                              "blob:http://127.0.0.1/x", "resource:///org/x"})
        EXPECT_FALSE(opener.canOpenURL(urlOf(local))) << local;
    EXPECT_FALSE(opener.canOpenURL(urlOf("talvenor-nothing-opens-this:x")));

    // What a file manager opens as a folder is refused even where an app claims the scheme.
    std::ofstream(DisplayEnvironment::root() / "data" / "applications" / "talvenor-e2e-files.desktop")
        << "[Desktop Entry]\nType=Application\nName=Files\nExec=/bin/true %u\n"
           "MimeType=x-scheme-handler/smb;x-scheme-handler/trash;x-scheme-handler/sftp;\nNoDisplay=true\n";
    // The desktop file above claims smb, trash and sftp but not recent or admin. The upper-case
    // row shows that the scheme's case makes no difference.
    for (const char* share : {"smb://host/share", "SMB://host/share", "trash:///", "sftp://host/", "recent:///", "admin:///etc"})
        EXPECT_FALSE(opener.canOpenURL(urlOf(share))) << share;

    // Starts empty, so an answer of false can be told from no answer yet.
    std::optional<bool> opened;
    Application::shared().openURL(urlOf("file:///etc/passwd"), [&](bool done) { opened = done; });
    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_FALSE(*opened);
}

TEST_F(GioURLOpenerTest, AnAddressGoesToTheDefaultHandlerOfItsScheme)
{
    // A handler app of the test's own: a program (no shell between) that writes down what it got.
    const auto root = DisplayEnvironment::root();
    const auto received = root / "received-address";
    const auto handler = root / "record-address";
    {
        // The scope closes the stream before the script is run: unflushed text would be missing,
        // and Linux refuses to execute a file still open for writing.
        std::ofstream script(handler);
        script << "#!/bin/sh\nprintf '%s' \"$1\" > '" << received.string() << "'\n";
    }
    std::filesystem::permissions(handler, std::filesystem::perms::owner_all);
    {
        std::ofstream desktop(root / "data" / "applications" / "talvenor-e2e-handler.desktop");
        desktop << "[Desktop Entry]\nType=Application\nName=Talvenor e2e handler\nExec=" << handler.string()
                << " %u\nMimeType=x-scheme-handler/talvenor-e2e;\nNoDisplay=true\n";
    }
    {
        std::ofstream defaults(root / "config" / "mimeapps.list");
        defaults << "[Default Applications]\nx-scheme-handler/talvenor-e2e=talvenor-e2e-handler.desktop\n";
    }
    const auto target = urlOf("talvenor-e2e://lottery/draw?id=7");
    ASSERT_TRUE(waitUntil([&] { return Application::shared().canOpenURL(target); }));

    std::optional<bool> opened;
    Application::shared().openURL(target, [&](bool done) { opened = done; });

    ASSERT_TRUE(waitUntil([&] { return opened.has_value(); }));
    EXPECT_TRUE(*opened);
    // The shell's redirect creates the file before printf fills it, so existence alone could give
    // an empty read.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(received) && std::filesystem::file_size(received) > 0; }));
    std::ifstream got(received);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), "talvenor-e2e://lottery/draw?id=7");
}

}  // namespace
}  // namespace kit::testing
