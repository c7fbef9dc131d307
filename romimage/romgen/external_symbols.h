#pragma once

// The C symbols that compiled ROM code reaches: kernel routines and the host functions of
// native methods. While romgen compiles, each symbol stands at an address of its own in a
// window that no memory of the build occupies (and that lies beyond a branch's reach from
// the code, so that every call to it goes through a literal word); pass 3 writes every word
// that holds such an address as a relocation against the symbol, so the program's link
// binds it, and a symbol that nothing defines fails that link by name.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/codegen/kernel_routines.h"
#include "romimage/image_block.h"

namespace zarn::romgen {

class ExternalSymbols {
 public:
  static constexpr uint32_t kWindowBase = 0xe0000000;
  // Room per symbol: entries at fixed distances after a symbol (the trap stubs) stay in it.
  static constexpr uint32_t kSlotBytes = 64;
  static constexpr uint32_t kWindowBytes = 0x10000000;

  // The window address of a symbol, given on first use.
  uint32_t addressOf(std::string_view symbol);
  bool contains(uint32_t address) const { return address >= kWindowBase && address - kWindowBase < kWindowBytes; }
  // The symbol + offset of a window address; false for an address no symbol was given.
  bool locate(uint32_t address, romimage::ImageAddress* out) const;

  // Every routine the compiler calls, at its symbol's window address. The routines are
  // known by the addresses of the kernel functions romgen itself links; an address of no
  // known routine fails (see error).
  bool kernelRoutines(compiler::KernelRoutines* routines, std::string* error);

  // The trap stubs (the Error entry and the NoClassDefFoundError entry after it).
  uint32_t errorStub();

 private:
  std::vector<std::string> names_;
  std::map<std::string, uint32_t, std::less<>> slots_;
};

}  // namespace zarn::romgen
