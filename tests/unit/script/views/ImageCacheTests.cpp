#include <gtest/gtest.h>

#include "platform/script/views/ImageCache.h"

using namespace kit;

// Decoded pictures kept by address within a budget of bytes, the least recently used going first.

namespace {

// A picture of that many pixels a side (its content is not looked at).
GraphicsBackend::Picture pictureOf(double side)
{
    return {nullptr, {side, side}};
}

}  // namespace

TEST(ImageCache, AKeptPictureIsFoundAndTheLeastRecentlyUsedGoesFirst)
{
    // Room for two 10 x 10 pictures (400 bytes each), not three.
    ImageCache cache(1000);
    cache.insert("a", pictureOf(10));
    cache.insert("b", pictureOf(10));
    EXPECT_EQ(cache.usedBytes(), 800u);
    ASSERT_TRUE(cache.find("a"));
    EXPECT_EQ(cache.find("a")->size, (Size{10, 10}));
    EXPECT_FALSE(cache.find("c"));

    cache.insert("c", pictureOf(10));
    EXPECT_TRUE(cache.contains("a")) << "a was used after b";
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_EQ(cache.usedBytes(), 800u);
}

TEST(ImageCache, APictureOverTheBudgetIsNotKeptAndAReplacedOneIsCountedOnce)
{
    ImageCache cache(1000);
    cache.insert("a", pictureOf(10));
    cache.insert("huge", pictureOf(20));
    EXPECT_FALSE(cache.contains("huge"));
    EXPECT_TRUE(cache.contains("a")) << "nothing is evicted for a picture that is not kept";

    cache.insert("a", pictureOf(5));
    EXPECT_EQ(cache.usedBytes(), 100u);
    EXPECT_EQ(cache.find("a")->size, (Size{5, 5}));
    EXPECT_EQ(ImageCache::defaultBudgetBytes, 32u * 1024 * 1024);
}
