#pragma once

// Run-time access to one hashed name table (packages, class names, method names, field names
// or signatures) and the interning of names that the image does not hold. A table has three
// parts, searched in this order:
//   image part      the table of the ROM image (romimage/tables/name_table.h); ids below 0x8000
//   secondary part  the name table of a loaded compiled image, or none; its image-format id
//                   with bit 15 set
//   run-time part   names added since start; 0x8000 | (bucket << position bits) | position,
//                   the shape taken from byte 1 of the image table's header
// A name added at run time keeps its id when the run-time part, written into a compiled image
// (writeImage), is attached again as the secondary part. Attaching such a table makes its names
// the run-time part (their ids unchanged), and later names are added after them, so a compile
// after loading an image can still add names. Only a table whose shape is not the run-time
// part's stays a frozen secondary part: searched, while the run-time part is neither searched
// nor extended.
//
// Names are byte strings (modified UTF-8; for the signature table the packed type codes). The
// image part is read in place; the run-time part lives in C++ memory (it holds no references).
// Every operation takes the table's own lock: the compiler interns names on its worker thread
// while the virtual-machine thread looks names up.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// What the table writers need of the writer of a compiled image.
class ImageTableWriter {
 public:
  // Zero-filled, word-aligned room of `bytes` bytes inside the image being written; its address
  // while writing. 0 when the image has no room left: the writer has then raised its
  // code-memory error and the table writer gives up.
  virtual uint32_t allocate(uint32_t bytes) noexcept = 0;
  // Stores at `at` (inside the room) the address `target`, which also lies inside the image,
  // so that it is relocated when the image is loaded.
  virtual void putAddress(uint32_t at, uint32_t target) noexcept = 0;

 protected:
  ~ImageTableWriter() = default;
};

// The addresses of the five name tables of the ROM image.
struct RomNameTables {
  uint32_t packageNames;
  uint32_t classNames;
  uint32_t signatures;
  uint32_t methodNames;
  uint32_t fieldNames;
};

class SymbolTable {
 public:
  static constexpr uint16_t kNoName = 0;
  static constexpr uint16_t kAddedIdBit = 0x8000;

  // A table without parts: every lookup answers kNoName until init.
  SymbolTable() noexcept = default;
  explicit SymbolTable(uint32_t header) noexcept { init(header); }
  SymbolTable(const SymbolTable&) = delete;
  SymbolTable& operator=(const SymbolTable&) = delete;

  // Takes the image part from a table header (the three header bytes give the image and
  // run-time shapes) and empties the other parts.
  void init(uint32_t header) noexcept;
  uint32_t header() const noexcept { return header_; }

  // The method-name, field-name and signature tables of the kernel, made from their ROM
  // headers (the class registry's start calls it; the class-name and package-name tables are
  // the registry's).
  static void createMemberTables(const RomNameTables& rom) noexcept;
  static SymbolTable& methodNameTable() noexcept;
  static SymbolTable& fieldNameTable() noexcept;
  static SymbolTable& signatureTable() noexcept;

  // The id of a name, or kNoName when it is absent and not created (create unset, a secondary
  // part attached, or a run-time part whose probing came back to its first bucket).
  uint16_t lookup(const uint8_t* bytes, uint32_t length, bool create) noexcept;
  uint16_t lookup(std::string_view name, bool create) noexcept;
  // Searches the image part only (the native interface's lookups).
  uint16_t lookupCString(const char* name) const noexcept;

  // The length of the name of an id, or -1 for an unknown id; the bytes are copied to buffer
  // when one is given and capacity holds them (no terminating zero is written).
  int32_t nameBytes(uint16_t id, uint8_t* buffer, uint32_t capacity) const noexcept;
  // The name's bytes, or nothing for an unknown id.
  std::optional<std::string> nameOf(uint16_t id) const noexcept;

  // Whether the name table of a loaded image can be attached without giving the id of a
  // name added in this run to another name: the run-time part is empty, or each of its chains
  // begins the image's chain of the same bucket.
  bool canAttach(uint32_t header) const noexcept;
  // Attaches the name table of a loaded image as the secondary part, replacing the one
  // attached before; its names replace the run-time part (see above).
  void attachSecondary(uint32_t header) noexcept;
  // Where the run-time part ends: names added after a mark are dropped again by
  // rollbackTo, and those before it keep their ids. Names that another thread than the one
  // that took the mark added meanwhile (the virtual-machine thread while a compile session
  // waits on its worker) are in use beyond the session: they stay, with whatever precedes
  // them in their chains, so that no id changes its name.
  struct RuntimeMark {
    std::vector<uint32_t> chainEnds;  // per bucket, the offset of its terminator
    uint32_t byteTotal = 0;
    uint32_t nameCount = 0;
  };
  RuntimeMark runtimeMark() const noexcept;
  void rollbackTo(const RuntimeMark& mark) noexcept;
  // Drops the secondary part when it is the name table at `header` (its image is gone).
  void detachSecondary(uint32_t header) noexcept;
  // Drops the run-time part and the secondary part.
  void clearRuntimePart() noexcept;
  // Writes the run-time part in the image table format (header bytes 1 and 2 zero), so that
  // the written table attached as a secondary part gives every name its run-time id. Answers
  // the table's address, or 0 when the writer had no room.
  uint32_t writeImage(ImageTableWriter& writer) const noexcept;

  // Names held by the run-time part and their bytes (lengths, names and terminators).
  uint32_t runtimeNameCount() const noexcept;
  uint32_t runtimeByteTotal() const noexcept;

 private:
  uint16_t lookupLocked(const uint8_t* bytes, uint32_t length, bool create) noexcept;
  uint16_t lookupRuntimePart(uint32_t hash, const uint8_t* bytes, uint32_t length, bool create) noexcept;
  bool runtimeName(uint16_t id, const uint8_t** bytes, uint32_t* length) const noexcept;
  bool imageName(uint16_t id, const uint8_t** bytes, uint32_t* length) const noexcept;
  bool nameLocked(uint16_t id, const uint8_t** bytes, uint32_t* length) const noexcept;

  mutable std::mutex mutex_;
  uint32_t header_ = 0;
  // Run-time part: 2^log2 buckets, each a chain in the image chain encoding ended by a zero
  // byte; empty until the first insertion.
  uint32_t runtimeLog2Buckets_ = 0;
  uint32_t runtimePositionBits_ = 0;
  uint32_t runtimeBucketMask_ = 0;
  uint32_t runtimePositionMask_ = 0;
  std::vector<std::vector<uint8_t>> runtimeBuckets_;
  uint32_t runtimeByteTotal_ = 0;
  uint32_t runtimeNameCount_ = 0;
  std::unique_ptr<SymbolTable> secondary_;
  bool secondaryMerged_ = false;  // the secondary part's names are the run-time part
  // The thread that took the last mark, and per bucket the end of the last name another thread
  // added since (0: none), which rollbackTo keeps.
  mutable std::thread::id markOwner_;
  mutable std::vector<uint32_t> keptEnds_;
};
