/*
 * Builds call-site maps with writeCallSiteMap, links them with LinkedImage at a fixed code
 * address, and reads them back through CallSiteMapView. Each site gives a return offset and the
 * stack slots that hold references there. The view finds the entry at or below a return address
 * and decodes its bitmap. An entry stores its bitmap inline, as a delta from the previous site, or
 * as words in a shared pool.
 */
#include "romimage/tables/call_site_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "romimage/builder/call_site_map_builder.h"
#include "tests/romimage/linked_image.h"

namespace zarn::romimage {
namespace {

constexpr uint32_t kCode = 0x20000;
constexpr uint32_t kCodeSize = 0x400;

// The slots of the bitmap at a return address, read word by word as the collector does:
// words k = 0, 1, ... until one has bit 31 clear.
std::vector<uint32_t> slotsAt(const CallSiteMapView& map, uint32_t pc) {
  // The 0xdeadbeef fill makes any word up to the decoded highest that decode leaves unwritten show
  // up as extra slots.
  std::vector<uint32_t> buffer(map.bitmapWords(), 0xdeadbeef);
  uint32_t highest = map.decode(pc, buffer.data(), map.bitmapWords() - 1);
  std::vector<uint32_t> slots;
  for (uint32_t k = 0;; ++k) {
    uint32_t word = callSiteBitmapWord(buffer.data(), highest, k);
    for (uint32_t b = 0; b < kSlotsPerBitmapWord; ++b) {
      // Bit b of word k is slot 31*k + b, because each word gives up bit 31 to the continuation
      // flag.
      if (word >> b & 1) slots.push_back(31 * k + b);
    }
    if ((word & kBitmapContinues) == 0) break;
  }
  return slots;
}

class CallSiteMaps : public ::testing::Test {
 protected:
  // The largest slot, 70, lies in the third bitmap word, so bitmaps here are three words long.
  const std::vector<CallSite> sites_ = {
      {0x010, {0, 3, 9}},          // inline
      {0x018, {}},                 // inline, empty
      {0x020, {3, 40, 70}},        // pool, three words
      {0x024, {3, 40, 41, 70}},    // delta from the previous one
      {0x030, {3, 12, 28, 29}},    // pool
      {0x034, {3, 12, 31, 32}},    // delta at slot 28 that spills into the next word
      {0x100, {3, 40, 70}},        // pool words shared with the third site
      {0x400, {6, 7}},             // a last call whose return address is the code's end
  };

  void SetUp() override {
    CallSiteMap map = writeCallSiteMap("map", ImageAddress{"code", 0}, kCodeSize, sites_);
    ASSERT_TRUE(map.ok()) << map.error;
    counts_ = map.counts;
    image_.add(map.block);
    image_.define("code", kCode);
    ASSERT_TRUE(image_.link());
  }

  CallSiteMapView view() const { return CallSiteMapView(image_.address("map")); }
  // An entry's bits above the return-offset field are its descriptor.
  uint32_t descriptor(size_t i) const { return view().entries()[i] >> kCallSiteOffsetBits; }

  CallSiteMapCounts counts_;
  LinkedImage image_;
};

TEST_F(CallSiteMaps, HeaderCoversTheCodeFromTheFirstSite) {
  CallSiteMapView map = view();
  // The covered code starts at the first site, 0x10, not at the code's start.
  EXPECT_EQ(map.codeBase(), kCode + 0x10);
  // The last site's return offset 0x400 equals the code size. The covered range ends beyond the
  // code, so a return address right at the code's end still lies inside it.
  EXPECT_GT(map.codeEnd(), kCode + kCodeSize);
  EXPECT_EQ(map.entryCount(), sites_.size());
  EXPECT_EQ(map.next(), 0u);
  EXPECT_EQ(map.bitmapWords(), 3u);
  EXPECT_EQ(counts_.inlineEntries, 3u);
  EXPECT_EQ(counts_.deltaEntries, 2u);
  EXPECT_EQ(counts_.poolEntries, 3u);
  // Four pool words: three for {3,40,70} and one for {3,12,28,29}. The site at 0x100 reuses the
  // first three.
  EXPECT_EQ(counts_.poolWords, 4u);
  // Site 5 differs from site 4 in slots 28, 29, 31 and 32. Counted from slot 28 these are bits 0,
  // 1, 3 and 4, giving 0b11011, and the change spans the first two bitmap words.
  EXPECT_EQ(descriptor(5), deltaDescriptor(28, 0b11011));
}

TEST_F(CallSiteMaps, EverySiteAnswersItsBitmapByReturnAddress) {
  CallSiteMapView map = view();
  for (const CallSite& site : sites_) {
    EXPECT_EQ(slotsAt(map, kCode + site.returnOffset), site.referenceSlots) << site.returnOffset;
  }
}

TEST_F(CallSiteMaps, AddressesBetweenSitesAnswerTheSiteBelow) {
  CallSiteMapView map = view();
  struct Case {
    uint32_t offset;
    size_t site;
  };
  // 0x028 falls between 0x024 and 0x030 and answers site 3. Both 0x104 and 0x3fc fall between
  // 0x100 and 0x400 and answer site 6.
  const Case cases[] = {{0x014, 0}, {0x01c, 1}, {0x028, 3}, {0x0fc, 5}, {0x3fc, 6}, {0x104, 6}};
  for (const Case& c : cases) {
    EXPECT_EQ(slotsAt(map, kCode + c.offset), sites_[c.site].referenceSlots) << c.offset;
  }
}

TEST_F(CallSiteMaps, WordsBeyondTheBitmapAreZero) {
  CallSiteMapView map = view();
  std::vector<uint32_t> buffer(map.bitmapWords(), 0);
  uint32_t highest = map.decode(kCode + 0x10, buffer.data(), 0);
  EXPECT_EQ(highest, 0u);
  // Slots 0, 3 and 9 fit in one word with bit 31 clear, so highest is 0 and word 1 reads as zero.
  EXPECT_EQ(callSiteBitmapWord(buffer.data(), highest, 0), (1u << 0) | (1u << 3) | (1u << 9));
  EXPECT_EQ(callSiteBitmapWord(buffer.data(), highest, 1), 0u);
  // A three-word bitmap marks words 0 and 1 as continued.
  highest = map.decode(kCode + 0x20, buffer.data(), highest);
  EXPECT_EQ(highest, 2u);
  EXPECT_EQ(callSiteBitmapWord(buffer.data(), highest, 0), kBitmapContinues | 1u << 3);
  EXPECT_EQ(callSiteBitmapWord(buffer.data(), highest, 1), kBitmapContinues | 1u << 9);
  // Slot 70 is 31 * 2 + 8, so it is bit 8 of word 2; slot 40 is 31 + 9, bit 9 of word 1.
  EXPECT_EQ(callSiteBitmapWord(buffer.data(), highest, 2), 1u << 8);
}

TEST(CallSiteMap, MapWithoutSitesDecodesToAnEmptyBitmap) {
  CallSiteMap map = writeCallSiteMap("empty", ImageAddress{"code", 0}, 0x40, {});
  ASSERT_TRUE(map.ok());
  LinkedImage image;
  image.add(map.block);
  image.define("code", kCode);
  ASSERT_TRUE(image.link());
  CallSiteMapView view(image.address("empty"));
  // Without sites, the covered code starts at the code's end, 0x40 bytes in, and decoding there
  // writes a zero word over the 5.
  EXPECT_EQ(view.codeBase(), kCode + 0x40);
  EXPECT_EQ(view.entryCount(), 0u);
  uint32_t buffer[1] = {5};
  EXPECT_EQ(view.decode(kCode + 0x40, buffer, 0), 0u);
  EXPECT_EQ(buffer[0], 0u);
}

TEST(CallSiteMap, SitesOutOfOrderOrOutsideTheCodeFail) {
  struct Case {
    std::vector<CallSite> sites;
    const char* why;
  };
  // Equal offsets fail just as falling ones do, and 10 is not a multiple of 4. 0x44 lies past the
  // 0x40 bytes of code, whereas the fixture shows that an offset equal to the code size is
  // allowed.
  const std::vector<Case> cases = {
      {{{8, {}}, {8, {}}}, "does not ascend"},
      {{{8, {}}, {4, {}}}, "does not ascend"},
      {{{8, {}}, {10, {}}}, "word-aligned"},
      {{{0x44, {}}}, "beyond the code"},
  };
  for (const Case& c : cases) {
    CallSiteMap map = writeCallSiteMap("m", ImageAddress{"code", 0}, 0x40, c.sites);
    EXPECT_NE(map.error.find(c.why), std::string::npos) << map.error;
  }
}

}  // namespace
}  // namespace zarn::romimage
