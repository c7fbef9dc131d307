#pragma once

// Links image blocks in memory the way the assembler and linker place them in the program:
// each block at its alignment, every address word resolved. The tables can then be read
// through the same views the kernel uses.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "romimage/image_block.h"
#include "romimage/layout/image_memory.h"

namespace zarn::romimage {

class LinkedImage {
 public:
  void add(const ImageBlock& block) { blocks_.push_back(block); }
  void define(const std::string& symbol, uint32_t address) { symbols_[symbol] = address; }

  ::testing::AssertionResult link() {
    uint32_t size = 0;
    std::vector<uint32_t> offsets;
    for (const ImageBlock& b : blocks_) {
      size = (size + b.alignment() - 1) / b.alignment() * b.alignment();
      offsets.push_back(size);
      size += b.size();
    }
    storage_.assign(size / 8 + 1, 0);
    uint32_t base = addressOf(storage_.data());
    auto* memory = reinterpret_cast<uint8_t*>(storage_.data());
    for (size_t i = 0; i < blocks_.size(); ++i) {
      const ImageBlock& b = blocks_[i];
      symbols_[b.label()] = base + offsets[i];
      for (const BlockSymbol& s : b.symbols()) symbols_[s.name] = base + offsets[i] + s.offset;
      std::memcpy(memory + offsets[i], b.bytes().data(), b.size());
    }
    for (size_t i = 0; i < blocks_.size(); ++i) {
      for (const auto& [at, target] : blocks_[i].addresses()) {
        if (!symbols_.count(target.symbol)) return ::testing::AssertionFailure() << "undefined " << target.symbol;
        uint32_t value = address(target);
        std::memcpy(memory + offsets[i] + at, &value, 4);
      }
    }
    return ::testing::AssertionSuccess();
  }

  uint32_t address(const std::string& symbol) const { return symbols_.at(symbol); }
  uint32_t address(const ImageAddress& a) const {
    return a.isAbsolute() ? static_cast<uint32_t>(a.offset) : address(a.symbol) + a.offset;
  }

 private:
  std::vector<ImageBlock> blocks_;
  std::map<std::string, uint32_t> symbols_;
  std::vector<uint64_t> storage_;
};

}  // namespace zarn::romimage
