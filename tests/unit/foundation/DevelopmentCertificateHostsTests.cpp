/*
 * Writes a small Info.plist for each case, loads it through InfoDictionary and compares the host
 * list that developmentCertificateHosts makes of it. It also checks whether the key was named in
 * the log, since a malformed entry must be reported while a missing one is normal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/DevelopmentCertificateHosts.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/TemporaryDirectory.h"

using kit::InfoDictionary;
using kit::testing::LogLines;
using kit::testing::TemporaryDirectory;

TEST(DevelopmentCertificateHosts, OnlyAnArrayOfHostNamesCountsAndNamesCompareInLowerCase)
{
    // A bad item costs only itself: from localhost, 7 and an empty string, localhost survives and
    // the log mentions the key. A bare string in place of the array gives no hosts at all, even
    // though its text is a host name.
    const struct {
        const char* entry;
        std::vector<std::string> hosts;
        bool logged;
    } cases[] = {
        {"", {}, false},
        {"<key>TalvenorDevelopmentCertificateHosts</key><array><string>LocalHost</string><string>dev.example</string></array>",
         {"localhost", "dev.example"},
         false},
        {"<key>TalvenorDevelopmentCertificateHosts</key><array><string>localhost</string><integer>7</integer>"
         "<string></string></array>",
         {"localhost"},
         true},
        {"<key>TalvenorDevelopmentCertificateHosts</key><string>localhost</string>", {}, true},
    };
    TemporaryDirectory directory;
    for (const auto& c : cases) {
        TemporaryDirectory::write(directory / "Info.plist",
                                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                              "<key>CFBundleName</key><string>Talvenor</string>") +
                                      c.entry + "</dict></plist>");
        auto info = InfoDictionary::load(directory / "Info.plist");
        ASSERT_TRUE(info) << info.error();
        LogLines log;
        EXPECT_EQ(kit::developmentCertificateHosts(info.value()), c.hosts) << c.entry;
        EXPECT_EQ(log.any("TalvenorDevelopmentCertificateHosts"), c.logged) << c.entry;
    }
}
