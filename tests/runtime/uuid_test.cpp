/*
 * Checks that uuid_v4_text turns 16 given bytes into version 4 text: it forces the version and
 * variant bits and writes five lower-case hex groups. The second test checks that new_uuid gives
 * distinct identifiers of that shape.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "runtime/uuid.hpp"

namespace zv::runtime {
namespace {

struct UuidCase {
    UuidBytes random;
    const char* expected;
};

class UuidText : public testing::TestWithParam<UuidCase> {};

TEST_P(UuidText, SetsVersionAndVariantAndWritesLowerCaseGroups) {
    EXPECT_EQ(uuid_v4_text(GetParam().random), GetParam().expected);
}

// Only byte 6's high nibble and byte 8's top two bits change. In the third case, 0xCD becomes
// 0x4D, and 0x7E becomes 0xBE because its top bits are set to binary 10.
INSTANTIATE_TEST_SUITE_P(Bytes, UuidText,
                         testing::Values(UuidCase{{}, "00000000-0000-4000-8000-000000000000"},
                                         UuidCase{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                                  "ffffffff-ffff-4fff-bfff-ffffffffffff"},
                                         UuidCase{{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x7E, 0xDC, 0xBA,
                                                   0x98, 0x76, 0x54, 0x32, 0x10},
                                                  "01234567-89ab-4def-bedc-ba9876543210"}));

TEST(NewUuid, GivesDistinctVersion4IdentifiersWithoutUpperCase) {
    std::set<std::string> seen;
    for (int index = 0; index < 200; ++index) {
        const std::string id = new_uuid();
        ASSERT_EQ(id.size(), 36u);
        EXPECT_EQ(id[14], '4');
        // The variant bits 10 leave only 8, 9, a or b as the first digit of the fourth group.
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        for (std::size_t position : {8u, 13u, 18u, 23u}) {
            EXPECT_EQ(id[position], '-') << id;
        }
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef-"), std::string::npos) << id;
        seen.insert(id);
    }
    // Any repeat among the 200 identifiers would shrink the set below 200.
    EXPECT_EQ(seen.size(), 200u);
}

}  // namespace
}  // namespace zv::runtime
