/*
 * Checks that values keep their meaning on the way into a plist, out as XML and back, and that
 * input with no plist form gives an error instead of a wrong value. Most tests build a node with
 * fromValue, or with libplist directly, then compare what toValue returns. Binary input is either
 * written by libplist or put together byte by byte where an exact encoding matters. Nodes are held
 * in named variables while raw pointers taken from them are in use.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/foundation/Plist.h"
#include "tests/unit/support/BadPlists.h"

namespace {

// Takes a value through four steps: node, XML text, parsed node, value. The checks are EXPECT
// because ASSERT macros return without a value and so cannot be used in a function that returns
// one.
kit::Value throughXML(const kit::Value& value)
{
    auto node = kit::Plist::fromValue(value);
    EXPECT_TRUE(node) << node.error();
    auto xml = kit::Plist::toXML(node.value().get());
    EXPECT_TRUE(xml) << xml.error();
    auto back = kit::Plist::parse(xml.value());
    EXPECT_TRUE(back) << back.error();
    return kit::Plist::toValue(back.value().get());
}

}  // namespace

TEST(Plist, ValuesSurviveAnXMLRoundTrip)
{
    // Picks the ends of the 64-bit signed range, a tiny fraction that needs its exponent,
    // characters XML has to escape, bytes that are not text, and empty containers, which must not
    // come back as null or as each other.
    const kit::Value cases[] = {
        -5,
        std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max(),
        0,
        2.5,
        -1e-300,
        true,
        false,
        "",
        "彩票 <&> \"quoted\"",
        kit::Value::binary({0x00, 0xff, 0x10}),
        kit::Value::array(),
        kit::Value::object(),
        {{"name", "Talvenor"}, {"list", {1, "two", 3.5, {{"deep", false}}}}, {"empty", kit::Value::object()}},
    };
    for (const auto& value : cases)
        EXPECT_EQ(throughXML(value), value) << kit::toJSON(value);
}

TEST(Plist, WritesNegativeIntegersAsSignedText)
{
    auto node = kit::Plist::fromValue({{"n", -5}});
    ASSERT_TRUE(node);
    auto xml = kit::Plist::toXML(node.value().get());
    ASSERT_TRUE(xml);
    // Written as an unsigned 64-bit number, -5 would read 18446744073709551611.
    EXPECT_NE(xml.value().find("<integer>-5</integer>"), std::string::npos) << xml.value();
}

TEST(Plist, ReadsBinaryWithDataAndDates)
{
    kit::PlistNode root(plist_new_dict());
    // The length is passed separately because the data has a zero byte in the middle.
    plist_dict_set_item(root.get(), "blob", plist_new_data("\x01\x00\x02", 3));
    // Ten and a half seconds after the start of 2001, given as seconds and microseconds; the half
    // second is gone in the value expected below.
    plist_dict_set_item(root.get(), "when", plist_new_date(10, 500000));
    // The cast wraps -7 to 18446744073709551609, and reading it back has to give -7 again.
    plist_dict_set_item(root.get(), "count", plist_new_uint(static_cast<uint64_t>(-7)));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    // Copied before the buffer goes back to libplist, which allocated it.
    const std::string binary(bytes, length);
    plist_to_bin_free(bytes);

    auto parsed = kit::Plist::parse(binary);
    ASSERT_TRUE(parsed) << parsed.error();
    const auto value = kit::Plist::toValue(parsed.value().get());
    EXPECT_EQ(value["blob"], kit::Value::binary({1, 0, 2}));
    // 2001-01-01T00:00:10Z in seconds since 1970: whole seconds, as the XML form keeps them.
    EXPECT_DOUBLE_EQ(value["when"].get<double>(), 978307210.0);
    EXPECT_EQ(value["count"], -7);
}

TEST(Plist, GarbageIsAnErrorNotACrash)
{
    // Covers empty input, bytes of no known format, a binary header with nothing or only filler
    // after it, XML that stops halfway, and well-formed JSON, which is not accepted as a plist
    // either.
    const std::string inputs[] = {
        "",
        std::string("\x00\x01\x02garbage", 10),
        "bplist00",
        "bplist00\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff",
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
        "{\"json\": true}",
    };
    for (const auto& input : inputs) {
        auto parsed = kit::Plist::parse(input);
        ASSERT_FALSE(parsed) << "accepted " << input.size() << " bytes";
        EXPECT_FALSE(parsed.error().empty());
    }
    // A file that cannot be opened has to be named in the message.
    auto missing = kit::Plist::read("/nonexistent/Info.plist");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("/nonexistent/Info.plist"), std::string::npos);
}

TEST(Plist, RefusesNullAndSaysWhereItIs)
{
    auto top = kit::Plist::fromValue(nullptr);
    EXPECT_FALSE(top);
    auto nested = kit::Plist::fromValue({{"a", {1, nullptr}}});
    ASSERT_FALSE(nested);
    // The path leads to the null: key a, then index 1, since the 1 before it has index 0.
    EXPECT_NE(nested.error().find("value.a[1]"), std::string::npos) << nested.error();
}

// What libplist cannot hold as it is reads the same before and after an XML round trip: a UID as the
// XML form spells it, text up to a NUL, a date to the second.
TEST(Plist, TypesBeyondJSONReadTheSameBeforeAndAfterAnXMLRoundTrip)
{
    using kit::testing::bigEndian;
    // 0xd3 opens a dictionary of three entries. The three key references come first, then the
    // three values, so key 1 goes with object 4, 2 with 5 and 3 with 6.
    std::string dictionary = "\xd3";
    for (uint32_t reference : {1, 2, 3, 4, 5, 6})
        dictionary += bigEndian(reference, 4);
    // The literals are split because a hex escape takes every hex digit that follows: "\x54date"
    // would swallow the d and the a. The UID byte 0x65 is 101.
    const auto binary = kit::testing::binaryPlist({dictionary, "\x53" "uid", "\x54" "date", "\x54" "text", "\x80\x65",
                                                   "\x33" + bigEndian(std::bit_cast<uint64_t>(10.5), 8),
                                                   std::string("\x53\x61\x00\x62", 4)});
    auto parsed = kit::Plist::parse(binary);
    ASSERT_TRUE(parsed) << parsed.error();

    const kit::Value expected = {{"uid", {{"CF$UID", 101}}}, {"date", 978307210.0}, {"text", "a"}};
    EXPECT_EQ(kit::Plist::toValue(parsed.value().get()), expected);
    auto xml = kit::Plist::toXML(parsed.value().get());
    ASSERT_TRUE(xml);
    auto again = kit::Plist::parse(xml.value());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(kit::Plist::toValue(again.value().get()), expected) << xml.value();
}

TEST(Plist, TextHoldingANulHasNoPlistForm)
{
    // One case has the NUL in a value, the other in a key. Explicit lengths keep std::string from
    // stopping at it.
    for (const kit::Value& value : {kit::Value{{"s", std::string("a\0b", 3)}}, kit::Value{{std::string("k\0", 2), 1}}}) {
        auto made = kit::Plist::fromValue(value);
        ASSERT_FALSE(made) << kit::toJSON(value);
        EXPECT_NE(made.error().find("holds a NUL character"), std::string::npos) << made.error();
    }
}
