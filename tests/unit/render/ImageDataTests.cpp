/*
 * Feeds encoded pictures to the image loader and checks what it accepts, what it refuses and what
 * it logs. The JPEG, BMP and TIFF helpers save a one-pixel picture through gdk-pixbuf and
 * overwrite the size fields in its header, so a small file claims to be a vast picture; GIFs are
 * put together by hand. The tests pass the bytes to Image::withData, which answers at once, or to
 * Image::decode, which answers later through a callback. Where log lines matter, a LogLines object
 * is made before the call it has to observe.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/foundation/GRef.h"
#include "platform/foundation/MainQueue.h"
#include "platform/foundation/Unique.h"
#include "platform/ui/Image.h"
#include "tests/unit/support/LogLines.h"
#include "tests/unit/support/PngBomb.h"
#include "tests/unit/support/WaitUntil.h"

using kit::GRef;
using kit::Image;
using kit::ImagePtr;
using kit::MainQueue;
using kit::Unique;
using kit::testing::LogLines;
using kit::testing::pngBomb;
using kit::testing::waitUntil;

namespace {

// A picture file of `format` as gdk-pixbuf writes it, grey all over.
std::string saved(const char* format, int width, int height)
{
    const auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    // gdk_pixbuf_new leaves the pixels uninitialised, so without the fill the saved bytes would
    // vary.
    gdk_pixbuf_fill(pixbuf.get(), 0x808080ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, nullptr, nullptr))
        return {};
    // The buffer is allocated by GLib and must go back through g_free, also when building the
    // string throws.
    const Unique<gchar, g_free> owned(buffer);
    // The size is passed because encoded pictures contain zero bytes, at which a plain C string
    // would end.
    return std::string(buffer, size);
}

// Overwrites `length` bytes in place, highest byte first: 20000 is 0x4e20, so a length of 2 writes
// 4e 20. The string is not grown, so at + length must lie within it.
void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int length)
{
    for (int i = 0; i < length; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (length - 1 - i)));
}

// The same with the lowest byte first: 20000 with a length of 4 writes 20 4e 00 00.
void putLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int length)
{
    for (int i = 0; i < length; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::string jpegBomb(std::uint16_t width, std::uint16_t height)
{
    std::string bytes = saved("jpeg", 1, 1);
    // This marker opens a baseline frame header. After its two bytes come a two-byte length and
    // one byte of precision, which puts the height at +5 and the width at +7, height first.
    const auto frame = bytes.find("\xff\xc0");
    if (frame == std::string::npos)
        return {};
    putBigEndian(bytes, frame + 5, height, 2);
    putBigEndian(bytes, frame + 7, width, 2);
    return bytes;
}

std::string bmpBomb(std::uint32_t width, std::uint32_t height)
{
    std::string bytes = saved("bmp", 1, 1);
    // The file header takes 14 bytes and the info header starts with its own four-byte size, so
    // the width lies at 18 and the height at 22.
    putLittleEndian(bytes, 18, width, 4);
    putLittleEndian(bytes, 22, height, 4);
    return bytes;
}

// Rewrites the width and length fields of a little-endian TIFF's first directory.
std::string tiffBomb(std::uint32_t width, std::uint32_t height)
{
    std::string bytes = saved("tiff", 1, 1);
    // "II" marks little-endian order, which the reads and writes below depend on; an empty sample
    // is turned away here too.
    if (bytes.substr(0, 2) != "II")
        return {};
    // Going through unsigned char keeps bytes from 0x80 up from being sign-extended and spoiling
    // the ORs below.
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
    const std::uint32_t directory = byteAt(4) | byteAt(5) << 8 | byteAt(6) << 16 | byteAt(7) << 24;
    const std::uint32_t entries = byteAt(directory) | byteAt(directory + 1) << 8;
    for (std::uint32_t i = 0; i < entries; ++i) {
        // A directory is a two-byte entry count followed by entries of 12 bytes: tag at 0, type at
        // 2, count at 4, value at 8.
        const std::size_t entry = directory + 2 + 12 * i;
        const std::uint32_t tag = byteAt(entry) | byteAt(entry + 1) << 8;
        if (tag == 256 || tag == 257) {
            // The sample may store its size as a 16-bit type; with the type set to LONG all four
            // value bytes written next are read.
            putLittleEndian(bytes, entry + 2, 4, 2);  // LONG
            putLittleEndian(bytes, entry + 8, tag == 256 ? width : height, 4);
        }
    }
    return bytes;
}

// A two-colour GIF: a logical screen of screenWidth × screenHeight and one frame of frameWidth × frameHeight.
std::string gif(std::uint16_t screenWidth, std::uint16_t screenHeight, std::uint16_t frameWidth, std::uint16_t frameHeight)
{
    std::string bytes = "GIF89a";
    std::string screen(7, '\0');
    putLittleEndian(screen, 0, screenWidth, 2);
    putLittleEndian(screen, 2, screenHeight, 2);
    screen[4] = static_cast<char>(0x80);  // a global colour table of two entries
    // The length of 6 is needed because the literal begins with zero bytes and would otherwise
    // come out empty.
    bytes += screen + std::string("\x00\x00\x00\xff\xff\xff", 6);
    std::string frame(10, '\0');
    frame[0] = 0x2c;
    // Bytes 1 to 4, the frame's position, stay zero, so the frame starts at the screen's top left
    // corner.
    putLittleEndian(frame, 5, frameWidth, 2);
    putLittleEndian(frame, 7, frameHeight, 2);
    bytes += frame + std::string("\x02\x02\x4c\x01\x00\x3b", 6);
    return bytes;
}

// ru_maxrss is counted in kilobytes on Linux and is a high-water mark that does not fall when
// memory is freed. The difference of two readings therefore tells how far the peak rose in
// between.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

// 8193x1 is one pixel past the limit of 8192 on a single side, which shows that each side is
// bounded by itself and not just the area.
TEST(Image, PicturesOverTheBoundsAreRefusedFromTheirHeadersBeforeDecoding)
{
    const struct {
        const char* name;
        std::string bytes;
        const char* size;
    } cases[] = {
        {"png", pngBomb(20000, 20000), "20000x20000"},
        {"png, one side too long", pngBomb(8193, 1), "8193x1"},
        {"jpeg", jpegBomb(20000, 20000), "20000x20000"},
        {"gif", gif(20000, 20000, 20000, 20000), "20000x20000"},
        {"bmp", bmpBomb(20000, 20000), "20000x20000"},
        {"tiff", tiffBomb(20000, 20000), "20000x20000"},
    };
    for (const auto& c : cases) {
        // Empty bytes would be refused as well, but for being no picture, so the case would not
        // reach the size check.
        ASSERT_FALSE(c.bytes.empty()) << c.name << ": gdk-pixbuf wrote no sample to alter";
        LogLines log;
        const long peakBefore = peakMegabytes();
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Image::withData(c.bytes)) << c.name;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        // Decoding 20000 × 20000 takes seconds and 1.6 GB.
        EXPECT_LT(elapsed.count(), 1) << c.name;
        EXPECT_LT(peakMegabytes() - peakBefore, 64) << c.name;
        EXPECT_TRUE(log.any(std::string("a ") + c.size + " pixel")) << c.name;
        EXPECT_TRUE(log.any("refused before decoding; expected at most 8192 pixels a side")) << c.name;
        std::printf("[ measured ] %s refused in %.1f ms\n", c.name, elapsed.count() * 1000);
    }
}

// The last two cases lie exactly on the limit of 8192, one for each side, and must still decode.
TEST(Image, PicturesWithinTheBoundsDecodeToTheirSizeOnAnyThread)
{
    const struct {
        const char* format;
        int width;
        int height;
    } cases[] = {{"png", 2, 3}, {"jpeg", 3, 2}, {"bmp", 2, 2}, {"tiff", 2, 2}, {"png", 8192, 1}, {"jpeg", 1, 8192}};
    for (const auto& c : cases) {
        const std::string bytes = saved(c.format, c.width, c.height);
        ImagePtr picture;
        // The immediate join makes the worker's write to `picture` visible here and keeps `bytes`
        // alive while it is read.
        std::thread([&] { picture = Image::withData(bytes); }).join();
        ASSERT_TRUE(picture) << c.format << " " << c.width << "x" << c.height;
        EXPECT_EQ(picture->size().width, c.width);
        EXPECT_EQ(picture->size().height, c.height);
        EXPECT_EQ(picture->scale(), 1);
    }
    // An animation's logical screen is what is shown.
    const auto animation = Image::withData(gif(4, 3, 4, 3));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->size().width, 4);
}

// The cut PNG keeps its eight-byte signature, so the format is recognised although the header ends
// too early. The last case is the maximum of 20971520 zero bytes plus that signature, 20971528 in
// all.
TEST(Image, BytesThatAreNoPictureOfAReadFormatAreRefusedWithOneLine)
{
    const struct {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"nothing", "", "0 bytes are no picture (expected PNG, JPEG, GIF, WebP, BMP or TIFF)"},
        {"text", "hello", "5 bytes are no picture"},
        {"a drawing", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>", "are no picture"},
        {"a cut PNG", pngBomb(4, 4).substr(0, 20), "20 bytes are no png picture"},
        {"too long", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(Image::maximumDataBytes, '\0'),
         "a picture of 20971528 bytes is refused; expected at most 20971520"},
    };
    for (const auto& c : cases) {
        LogLines log;
        EXPECT_FALSE(Image::withData(c.bytes)) << c.name;
        EXPECT_TRUE(log.any(c.logged)) << c.name;
        EXPECT_EQ(log.take().size(), 1u) << c.name;
    }
}

TEST(Image, DecodingHandsThePictureAndItsBytesBackOnTheMainQueue)
{
    const std::string bytes = saved("png", 5, 4);
    // The optional tells "not called back yet" from "called back with no picture", which is a null
    // ImagePtr inside it.
    std::optional<ImagePtr> decoded;
    std::string returned;
    bool onMain = false;
    Image::decode(bytes, [&](ImagePtr picture, std::string data) {
        decoded = std::move(picture);
        returned = std::move(data);
        onMain = MainQueue::isMainThread();
    });
    ASSERT_TRUE(waitUntil([&] { return decoded.has_value(); }));
    ASSERT_TRUE(*decoded);
    EXPECT_EQ((*decoded)->size().width, 5);
    EXPECT_EQ(returned, bytes);
    EXPECT_TRUE(onMain);

    // Without the reset the next wait would end at once on the first picture.
    decoded.reset();
    Image::decode(pngBomb(20000, 20000), [&](ImagePtr picture, std::string) { decoded = std::move(picture); });
    ASSERT_TRUE(waitUntil([&] { return decoded.has_value(); }));
    EXPECT_FALSE(*decoded);
}
