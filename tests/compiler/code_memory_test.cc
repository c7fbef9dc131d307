// Code memory: owners, reuse of released pages, the limit of 1024 owned blocks, and code that
// runs from it. The registry is shared by the whole process, so the tests count differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compiler/image/code_memory.h"

namespace {

using compiler::CodeMemory;
using compiler::kCodePageBytes;
using compiler::kMaxOwnedCodeBlocks;

// Collects the registry's slots that belong to one owner; the registry is shared by the whole
// process, so filtering by owner keeps other tests' blocks out of the counts.
std::vector<CodeMemory::Slot> slotsOf(int32_t owner) {
  std::vector<CodeMemory::Slot> mine;
  for (const CodeMemory::Slot& s : CodeMemory::slots()) {
    if (s.owner == owner) mine.push_back(s);
  }
  return mine;
}

// Two 100-byte blocks per owner: a write at blocksB[1] + 92 of 8 bytes ends exactly at the block's
// end and is accepted, while one at + 96 would end at 104 and is refused, as is owner a writing
// into b's block.
TEST(CodeMemory, OwnersKeepTheirBlocksApart) {
  CodeMemory a;
  CodeMemory b;
  EXPECT_NE(a.owner(), b.owner());
  uint32_t blocksA[2];
  uint32_t blocksB[2];
  ASSERT_TRUE(a.allocateBlocks(2, blocksA, 100));
  ASSERT_TRUE(b.allocateBlocks(2, blocksB, 100));
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(b.write(blocksB[1] + 92, bytes, 8));
  EXPECT_FALSE(a.write(blocksB[1], bytes, 8)) << "another owner's block";
  EXPECT_FALSE(b.write(blocksB[1] + 96, bytes, 8)) << "past the block's end";
  EXPECT_EQ(b.blockSize(blocksB[0]), 100u);

  // Releasing a empties only a's slots; b keeps both of its blocks.
  a.releaseAll();
  EXPECT_TRUE(slotsOf(a.owner()).empty());
  EXPECT_EQ(slotsOf(b.owner()).size(), 2u);
  EXPECT_TRUE(b.holds(blocksB[0], 100));
}

// a goes out of scope at the closing brace and gives back its three page-sized blocks; b's request
// for three pages gets the same addresses, compared after sorting because the order they come back
// in is not checked.
TEST(CodeMemory, ReleasedPagesAreHandedOutAgain) {
  uint32_t first[3];
  uint32_t again[3];
  {
    CodeMemory a;
    ASSERT_TRUE(a.allocateBlocks(3, first, kCodePageBytes));
  }
  CodeMemory b;
  ASSERT_TRUE(b.allocateBlocks(3, again, kCodePageBytes));
  std::sort(std::begin(first), std::end(first));
  std::sort(std::begin(again), std::end(again));
  EXPECT_TRUE(std::equal(std::begin(first), std::end(first), std::begin(again)));
}

TEST(CodeMemory, NoMoreThan1024BlocksAreOwned) {
  CodeMemory a;
  const std::vector<CodeMemory::Slot> before = CodeMemory::slots();
  std::vector<uint32_t> addresses(kMaxOwnedCodeBlocks + 1);
  // Asking for one more than the limit is refused as a whole, so the slot list keeps its length
  // and every owner.
  EXPECT_FALSE(a.allocateBlocks(kMaxOwnedCodeBlocks + 1, addresses.data(), 64));
  const std::vector<CodeMemory::Slot> after = CodeMemory::slots();
  ASSERT_EQ(after.size(), before.size()) << "a refused request changes nothing";
  for (size_t i = 0; i < after.size(); i++) EXPECT_EQ(after[i].owner, before[i].owner);

  // ownedBlockCount counts the blocks of every owner, so this asks for exactly what is left under
  // the limit; after that even a new owner gets kNoCodeBlock until a releases its blocks.
  const uint32_t free = kMaxOwnedCodeBlocks - CodeMemory::ownedBlockCount();
  ASSERT_TRUE(a.allocateBlocks(free, addresses.data(), 64));
  EXPECT_EQ(CodeMemory::ownedBlockCount(), kMaxOwnedCodeBlocks);
  CodeMemory b;
  EXPECT_EQ(b.allocate(64), compiler::kNoCodeBlock);
  a.releaseAll();
  EXPECT_NE(b.allocate(64), compiler::kNoCodeBlock);
}

TEST(CodeMemory, CodeWrittenThereRuns) {
  CodeMemory memory;
  const uint32_t code = memory.allocate(8);
  ASSERT_NE(code, compiler::kNoCodeBlock);
  EXPECT_GE(code, compiler::kCodeMemoryBase);
  EXPECT_LT(code, compiler::kCodeMemoryBase + compiler::kCodeMemoryBytes);
  // The address is called as a function, so the block must be executable and its 32-bit address
  // usable as a pointer.
  const uint32_t function[] = {0xE3A0002A, 0xE12FFF1E};  // MOV r0, #42; BX lr
  ASSERT_TRUE(memory.write(code, reinterpret_cast<const uint8_t*>(function), sizeof function));
  EXPECT_EQ(reinterpret_cast<int (*)()>(code)(), 42);
}

TEST(CodeMemory, TheCodeContextsReleaseGivesTheBlocksBackAndDeletesIt) {
  auto* memory = new CodeMemory;
  uint32_t blocks[2];
  ASSERT_TRUE(memory->allocateBlocks(2, blocks, 300));
  const int32_t owner = memory->owner();
  const uint32_t address = memory->address();
  EXPECT_EQ(CodeMemory::at(address), memory);
  // The release by address is looked up through CodeMemory::at; afterwards the address maps to
  // nothing and the owner has no slots, so the second call finds no object.
  CodeMemory_releaseAll(address);
  EXPECT_EQ(CodeMemory::at(address), nullptr);
  EXPECT_TRUE(slotsOf(owner).empty());
  CodeMemory_releaseAll(address);  // an unknown address is ignored
}

}  // namespace
