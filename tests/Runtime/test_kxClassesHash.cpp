#include "Runtime/kxClasses.h"

#include "Runtime/kxStr.h"

#include <gtest/gtest.h>

#include <string>

// The three hashes share one shape; each test runs over all three through these traits.
template <class THash> struct HashKeys;

template <> struct HashKeys<TkxIntegerHash> {
    static int32_t Key(int i) { return i * 7919 - 50000; }
};
template <> struct HashKeys<TkxInt64Hash> {
    static int64_t Key(int i) { return (int64_t(i) << 33) - i; }
};
template <> struct HashKeys<TkxStringHash> {
    static std::string Key(int i) { return "Key" + std::to_string(i); }
};

template <class THash> class kxHashTest : public ::testing::Test {
protected:
    static auto Key(int i) { return HashKeys<THash>::Key(i); }
};

using HashTypes = ::testing::Types<TkxIntegerHash, TkxInt64Hash, TkxStringHash>;
TYPED_TEST_SUITE(kxHashTest, HashTypes);

TYPED_TEST(kxHashTest, AbsentKeysGiveMinusOne) {
    TypeParam hash(16);
    EXPECT_EQ(hash.ValueOf(this->Key(1)), -1);
    hash.Add(this->Key(1), 10);
    EXPECT_EQ(hash.ValueOf(this->Key(1)), 10);
    EXPECT_EQ(hash.ValueOf(this->Key(2)), -1);
}

TYPED_TEST(kxHashTest, LaterEntryHidesEarlierOne) {
    TypeParam hash(16);
    hash.Add(this->Key(3), 1);
    hash.Add(this->Key(3), 2);
    EXPECT_EQ(hash.ValueOf(this->Key(3)), 2);
    // Both nodes are there: the link of the first leads on to the second.
    auto* link = hash.Find(this->Key(3));
    ASSERT_NE(*link, nullptr);
    EXPECT_EQ((*link)->Value, 2);
    EXPECT_EQ(*hash.Find(this->Key(4)), nullptr);
}

TYPED_TEST(kxHashTest, ManyKeysInFewBuckets) {
    // One bucket and a few: every chain is long, and look-ups still find each key.
    for (int32_t buckets : {1, 3, 256}) {
        SCOPED_TRACE(buckets);
        TypeParam hash(buckets);
        EXPECT_EQ(hash.BucketCount(), buckets);
        for (int i = 0; i < 500; ++i)
            hash.Add(this->Key(i), i);
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(hash.ValueOf(this->Key(i)), i);
        EXPECT_EQ(hash.ValueOf(this->Key(500)), -1);
    }
}

TYPED_TEST(kxHashTest, ClearEmptiesAndKeepsBuckets) {
    TypeParam hash(8);
    for (int i = 0; i < 20; ++i)
        hash.Add(this->Key(i), i);
    hash.Clear();
    EXPECT_EQ(hash.BucketCount(), 8);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(hash.ValueOf(this->Key(i)), -1);
    hash.Add(this->Key(5), 55);
    EXPECT_EQ(hash.ValueOf(this->Key(5)), 55);
}

TYPED_TEST(kxHashTest, NoBucketCountStillHasOneBucket) {
    // A count of 0 would divide by zero on the first key.
    for (int32_t buckets : {0, -5}) {
        TypeParam hash(buckets);
        EXPECT_EQ(hash.BucketCount(), 1);
        hash.Add(this->Key(1), 1);
        EXPECT_EQ(hash.ValueOf(this->Key(1)), 1);
    }
}

TEST(kxStringHash, KeysCompareByteForByte) {
    TkxStringHash hash(256);
    hash.Add("abc", 1);
    EXPECT_EQ(hash.ValueOf("ABC"), -1);
    EXPECT_EQ(hash.ValueOf("abc"), 1);
    // Keys holding zero bytes and 8-bit characters are whole keys.
    hash.Add(std::string("a\0b", 3), 2);
    hash.Add("\xE4\xF6\xFC", 3);
    EXPECT_EQ(hash.ValueOf(std::string("a\0b", 3)), 2);
    EXPECT_EQ(hash.ValueOf("a"), -1);
    EXPECT_EQ(hash.ValueOf("\xE4\xF6\xFC"), 3);
    EXPECT_EQ(hash.ValueOf(""), -1);
    hash.Add("", 4);
    EXPECT_EQ(hash.ValueOf(""), 4);
}

TEST(kxStringHash, BucketOfAKeyComesFromHashOf) {
    // Two keys whose HashOf falls into one bucket share a chain, the newer in front.
    const uint32_t buckets = 256;
    std::string older, newer;
    for (int i = 1; newer.empty(); ++i) {
        const std::string k = "k" + std::to_string(i);
        if (HashOf(k) % buckets == HashOf("k0") % buckets) {
            older = "k0";
            newer = k;
        }
    }
    TkxStringHash hash(buckets);
    hash.Add(older, 1);
    hash.Add(newer, 2);
    auto* newerLink = hash.Find(newer);
    ASSERT_NE(*newerLink, nullptr);
    EXPECT_EQ(hash.Find(older), &(*newerLink)->Next);
    EXPECT_EQ(hash.ValueOf(older), 1);
    EXPECT_EQ(hash.ValueOf(newer), 2);
}
