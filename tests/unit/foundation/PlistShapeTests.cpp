/*
 * Feeds the plist parser and writer documents whose nesting, references or sizes are the trouble,
 * and checks which are refused and with what message. One table holds hand-built bytes that must
 * be refused, a second holds shapes near the limits that must still parse, and a last test drives
 * the writer with a tree built in memory. In the binary cases the strings given to binaryPlist are
 * objects numbered from 0, and references are four-byte big-endian object numbers.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/foundation/Plist.h"
#include "tests/unit/support/BadPlists.h"

using kit::testing::arrayOf;
using kit::testing::bigEndian;
using kit::testing::binaryPlist;
using kit::testing::expandingBinary;
using kit::testing::nestedBinary;
using kit::testing::nestedXML;

TEST(PlistShape, RefusesWhatWouldExhaustTheStackOrMemoryBeforeParsing)
{
    // Binary dates count seconds from the start of 2001, so 4e9 lands about 126 years later, near
    // 2127. The document referring to itself goes round through two objects: 0 holds 1 and 1 holds
    // 0. A length or offset of 1 << 40 is about a trillion bytes, far past the end of these few.
    const struct {
        const char* name;
        std::string bytes;
        // A fragment of the message, so a case fails when its input is refused for some other
        // reason.
        const char* error;
    } cases[] = {
        {"XML nested 200,000 deep", nestedXML(200'000), "deeper than 256"},
        {"binary nested 200,000 deep", nestedBinary(200'000), "deeper than 256"},
        {"binary nested 300 deep", nestedBinary(300), "deeper than 256"},
        {"binary expanding", expandingBinary(60), "more than 1000000 objects"},
        {"binary dictionary key holding a NUL",
         binaryPlist({std::string("\xd1") + bigEndian(1, 4) + bigEndian(2, 4),
                      std::string("\x62\x4e\x2d\x00\x00\x00\x62", 7), "\x10\x01"}),
         "key (object 1) that is no text"},
        {"binary dictionary key that is a number",
         binaryPlist({std::string("\xd1") + bigEndian(1, 4) + bigEndian(1, 4), "\x10\x01"}), "that is no text"},
        {"binary date after 2069", binaryPlist({"\x33" + bigEndian(std::bit_cast<uint64_t>(4e9), 8)}), "outside 1933"},
        {"binary date that is no number", binaryPlist({"\x33" + bigEndian(0x7ff8000000000000ull, 8)}), "outside 1933"},
        {"binary date of four bytes", binaryPlist({"\x32" + bigEndian(0, 4)}), "date (object 0) is malformed"},
        {"binary dictionary holding a key twice",
         binaryPlist({std::string("\xd2") + bigEndian(1, 4) + bigEndian(1, 4) + bigEndian(2, 4) + bigEndian(2, 4),
                      "\x51k", "\x09"}),
         "holds the key \"k\" twice"},
        {"binary referring to itself", binaryPlist({arrayOf({1}), arrayOf({0})}), "refers to itself"},
        {"binary referring past its objects", binaryPlist({arrayOf({7})}), "refers to object 7"},
        {"binary text longer than the file", binaryPlist({"\x5f\x13" + bigEndian(1ull << 40, 8)}), "runs past the end"},
        {"binary offset table outside the file",
         std::string("bplist00\x09") + std::string(6, '\0') + "\x04\x04" + bigEndian(1, 8) + bigEndian(0, 8)
             + bigEndian(1ull << 40, 8),
         "offset table"},
    };
    for (const auto& example : cases) {
        auto parsed = kit::Plist::parse(example.bytes);
        ASSERT_FALSE(parsed) << example.name;
        EXPECT_NE(parsed.error().find(example.error), std::string::npos) << example.name << ": " << parsed.error();
    }
}

TEST(PlistShape, DocumentsOfAnySaneShapeStillParse)
{
    std::vector<std::string> shared;
    // Two levels referring twice to a dictionary { "k": true }: a shared object
    // is fine.
    shared.push_back(arrayOf({1, 1}));
    // Object 0 names object 1 twice and object 1 names object 2 twice, so the dictionary is
    // reached by 2 x 2 = 4 paths without any cycle.
    shared.push_back(arrayOf({2, 2}));
    shared.push_back(std::string("\xd1") + bigEndian(3, 4) + bigEndian(4, 4));
    shared.push_back("\x51k");
    shared.push_back("\x09");

    // 250 levels stay just under the 256 that the refusals name. The tags in the comment and the
    // character data have no closing partners, so counting them as elements would throw the depth
    // off.
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"XML nested 250 deep", nestedXML(250)},
        {"binary nested 250 deep", nestedBinary(250)},
        {"binary with shared objects", binaryPlist(shared)},
        {"XML with markup in a comment and character data",
         "<?xml version=\"1.0\"?><!DOCTYPE plist><plist version=\"1.0\"><!-- "
         "<array><array> -->"
         "<dict><key>k</key><string><![CDATA[<dict><dict>]]></string></dict></"
         "plist>"},
    };
    for (const auto& example : cases) {
        auto parsed = kit::Plist::parse(example.bytes);
        EXPECT_TRUE(parsed) << example.name << ": " << parsed.error();
    }
    // The temporary parse result lives until the end of this statement, so the raw pointer stays
    // valid while toValue reads it.
    auto tree = kit::Plist::toValue(kit::Plist::parse(binaryPlist(shared)).value().get());
    EXPECT_EQ(tree[1][0]["k"], true);
}

TEST(PlistShape, ATreeTooDeepToWriteIsAnErrorNotACrash)
{
    kit::PlistNode root(plist_new_array());
    plist_t inner = root.get();
    // libplist gives an appended item to its array, so only the root needs an owner. The loop
    // leaves 10,001 levels, counting the root.
    for (int i = 0; i < 10'000; ++i) {
        plist_t next = plist_new_array();
        plist_array_append_item(inner, next);
        inner = next;
    }
    auto xml = kit::Plist::toXML(root.get());
    ASSERT_FALSE(xml);
    EXPECT_NE(xml.error().find("deeper than 256"), std::string::npos) << xml.error();
}
