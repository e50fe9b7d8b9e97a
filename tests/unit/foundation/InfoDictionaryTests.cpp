/*
 * Checks that InfoDictionary reads the same values from XML and binary property lists, that its
 * errors say which file and key failed, and where it looks for the main file. sampleInfo builds
 * one tree with libplist, and the tests serialise it, write it to a temporary directory and load
 * it back.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "platform/foundation/InfoDictionary.h"
#include "platform/foundation/Plist.h"
#include "tests/unit/support/TemporaryDirectory.h"

using kit::InfoDictionary;
using kit::testing::TemporaryDirectory;

namespace {

// Holds one text, one number and one array, so that both the text accessor and the general one
// have something to read.
kit::PlistNode sampleInfo()
{
    kit::PlistNode root(plist_new_dict());
    plist_dict_set_item(root.get(), "CFBundleName", plist_new_string("Talvenor"));
    plist_dict_set_item(root.get(), "stationCode", plist_new_string("demo"));
    plist_dict_set_item(root.get(), "buildNumber", plist_new_uint(17));
    kit::PlistNode hosts(plist_new_array());
    plist_array_append_item(hosts.get(), plist_new_string("127.0.0.1"));
    // The dictionary takes ownership of the array, so the wrapper must let go of it or the node
    // would be freed twice.
    plist_dict_set_item(root.get(), "allowedHosts", hosts.release());
    return root;
}

// Serialises to libplist's own buffer, copies it and frees it with the matching call. The copy
// goes by length, because a binary property list can contain zero bytes.
std::string asBinary(plist_t root)
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    plist_to_bin_free(bytes);
    return binary;
}

}  // namespace

TEST(InfoDictionary, ReadsXMLAndBinaryFiles)
{
    TemporaryDirectory directory;
    const auto root = sampleInfo();
    const auto xml = kit::Plist::toXML(root.get());
    ASSERT_TRUE(xml);
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"xml.plist", xml.value()}, {"binary.plist", asBinary(root.get())}};
    for (const auto& f : files) {
        TemporaryDirectory::write(directory / f.name, f.bytes);
        auto info = InfoDictionary::load(directory / f.name);
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info.value().string("CFBundleName").value(), "Talvenor") << f.name;
        EXPECT_EQ(info.value().string("stationCode").value(), "demo") << f.name;
        EXPECT_EQ(info.value().value("buildNumber").value(), 17) << f.name;
        EXPECT_EQ(info.value().value("allowedHosts").value(), kit::Value::array({"127.0.0.1"})) << f.name;
    }
}

TEST(InfoDictionary, ErrorsNameTheFileAndTheKey)
{
    TemporaryDirectory directory;
    const auto missingFile = directory / "Missing.plist";
    auto missing = InfoDictionary::load(missingFile);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find(missingFile.string()), std::string::npos) << missing.error();

    const auto garbageFile = directory / "Garbage.plist";
    TemporaryDirectory::write(garbageFile, "not a plist");
    auto garbage = InfoDictionary::load(garbageFile);
    ASSERT_FALSE(garbage);
    EXPECT_NE(garbage.error().find(garbageFile.string()), std::string::npos) << garbage.error();

    const auto file = directory / "Info.plist";
    // The temporary tree lives until the end of this statement, which is long enough for toXML to
    // read it.
    const auto xml = kit::Plist::toXML(sampleInfo().get());
    TemporaryDirectory::write(file, xml.value());
    auto info = InfoDictionary::load(file);
    ASSERT_TRUE(info);
    // Both accessors must report a missing key in the same way, with the file's path and the key.
    for (const auto& error : {info.value().value("noSuchKey").error(), info.value().string("noSuchKey").error()}) {
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find("noSuchKey"), std::string::npos) << error;
    }
    // The key is there but holds the number 17; string() refuses it instead of converting it to
    // text.
    auto notText = info.value().string("buildNumber");
    ASSERT_FALSE(notText);
    EXPECT_NE(notText.error().find("buildNumber"), std::string::npos) << notText.error();
}

TEST(InfoDictionary, MainPathIsTheEnvironmentsOrBesideTheExecutable)
{
    const char* saved = std::getenv("TALVENOR_INFO_PLIST");
    // Copied at once, because changing the variable may invalidate the pointer from getenv. After
    // that, saved only tells whether there was a value.
    const std::string previous = saved ? saved : "";

    ::setenv("TALVENOR_INFO_PLIST", "/opt/talvenor/Info.plist", 1);
    EXPECT_EQ(InfoDictionary::mainPath(), "/opt/talvenor/Info.plist");
    ::unsetenv("TALVENOR_INFO_PLIST");
    // On Linux /proc/self/exe links to the running program, here the test binary, so the expected
    // path follows wherever that was built.
    EXPECT_EQ(InfoDictionary::mainPath(), std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Info.plist");

    // If the variable was not set before, the unsetenv above has already restored that state.
    if (saved)
        ::setenv("TALVENOR_INFO_PLIST", previous.c_str(), 1);
}
