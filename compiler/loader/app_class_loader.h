#pragma once

// The compile session in which the classes of a suite are defined, linked and compiled.
// The driver begins a session, defines every class file through it, links all of them and
// ends the session, committing the new classes (the session's class registry becomes the
// global one) or rolling them back (every name and class the session added is dropped).
//
// Linking runs four passes over the session's classes in registry order: prepare
// (superclass, interfaces and layout), verify, compile and finish (the vtable block). A
// class that fails a phase is marked failed, a warning line
//   "QELM Warning: " + phase + " " + dotted class name + ": " + message
// goes to the console, and the other classes go on; lack of memory ends the attempt.
//
// Swapping: while the driver has installed the swap streams, each class's parsed data (its
// ClassData with the parsed class file, and its methods' bytecode, handler and StackMap
// tables) is written to the swap file as a record (swap_record.h) once the class is defined
// and dropped from memory; layout, verification and compilation read it back for the class
// they work on and drop it again afterwards. What stays in memory per swapped class is its
// record's position, length and CRC-32 (a record that does not read back exactly as written is
// refused) and its interface keys until preparation. A record that cannot be read back fails
// its class in preparation or verification (a warning line with an empty message, as for any
// java/lang/Error), and ends the link run in compilation, where the classes that use it are
// compiled against it already.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/loader/class_data.h"
#include "compiler/loader/class_layout.h"
#include "compiler/loader/class_linker.h"
#include "compiler/loader/layout_writer.h"
#include "compiler/loader/link_errors.h"
#include "compiler/loader/loader_heap.h"
#include "compiler/loader/swap_record.h"
#include "kernel/symbol_table.h"

class ClassRegistry;
class SignatureCoder;

namespace compiler {

// Told the progress of a session in percent; false cancels it.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual bool report(int32_t percent) = 0;
};

// The verifier and the bytecode compiler of the session. Errors of verifyClass fail the
// class; errors of compileClass end the link run.
class ClassPhases {
 public:
  virtual ~ClassPhases() = default;
  virtual std::optional<LinkError> verifyClass(uint32_t classRecord) = 0;
  virtual std::optional<LinkError> compileClass(uint32_t classRecord) = 0;
};

struct SessionSetup {
  LoaderClasses classes;            // classes of the loader's records
  TrapStubs trapStubs;
  LayoutWriter* writer = nullptr;   // the current code writer (statics, vtable blocks)
  ClassPhases* phases = nullptr;    // none: classes are neither verified nor compiled
  ProgressListener* listener = nullptr;
  uint32_t classCount = 0;          // classes the driver will define
  uint32_t defineWeight = 30;       // progress share of a definition, of 100 per class
  // The class library's own build defines java/... classes; a suite may not.
  bool allowSystemPackages = false;
  // The interned java/lang/String of a String constant, 0 when none could be made.
  std::function<uint32_t(std::u16string_view)> internString;
  // Rollback: replaces the run-time intern table by a new, empty one.
  std::function<void()> newInternTable;
  // Where warning lines go (System.out); stdout when empty.
  std::function<void(const std::string&)> console;
};

inline constexpr std::string_view kWarningPrefix = "QELM Warning: ";
inline constexpr std::string_view kPhaseDefine = "define";
inline constexpr std::string_view kPhasePrepare = "prepare";
inline constexpr std::string_view kPhaseVerify = "verify";

class AppClassLoader {
 public:
  AppClassLoader() noexcept;
  ~AppClassLoader();
  AppClassLoader(const AppClassLoader&) = delete;
  AppClassLoader& operator=(const AppClassLoader&) = delete;

  // Begins a session: a new empty session registry and signature coder, the linker and
  // the layout. False when one is already running.
  bool beginSession(const SessionSetup& setup) noexcept;
  bool inSession() const noexcept { return registry_ != nullptr; }

  // Defines the class of a key from class-file bytes (bytes[offset, offset + length)). The
  // class record, also for a class that failed (its warning printed); 0 with the error when
  // the heap ran out, or (without an error) when the package check refused the class.
  Resolution defineClassFromBytes(uint32_t key, std::span<const uint8_t> bytes, size_t offset,
                                  size_t length) noexcept;
  // Defines the class named in slash form ("p/Main").
  Resolution defineClassFromBytes(std::string_view className,
                                  std::span<const uint8_t> bytes) noexcept;

  // True once the listener refused a progress report: the define loop stops, and linkAll
  // ends after the step that was refused (a cancelled compile never succeeds).
  bool isCancelled() const noexcept { return cancelled_; }

  // Installs the swap streams (both over the swap file): from now on the phases keep class
  // data in the swap file between them. The streams stay the caller's; linkAll and
  // endSession forget them.
  void setSwapStreams(SwapOutput* output, SwapInput* input) noexcept;
  void clearSwapStreams() noexcept;
  // Set by setSwapStreams, cleared by clearSwapStreams; linkAll leaves it as it is.
  bool isSwapping() const noexcept { return swapping_; }

  // Prepares, verifies, compiles and finishes every class of the session. An error ends the
  // run: lack of memory, or an error of the compiler or the writer.
  std::optional<LinkError> linkAll() noexcept;

  // Ends the session: commit installs the session registry as the global one; rollback
  // drops every name, class and interned string the session added. Harmless without a
  // session.
  void endSession(bool commit) noexcept;
  void abortSession() noexcept { endSession(false); }

  // --- What the session's other parts use ---

  ClassRegistry& registry() noexcept { return *registry_; }
  SignatureCoder& coder() noexcept { return *coder_; }
  ClassLinker& linker() noexcept { return *linker_; }
  ClassLayout& layout() noexcept { return *layout_; }
  LinkErrors& errors() noexcept { return errors_; }

  // AppClassLoader.warn: prints the warning line of the class's error and marks the class
  // failed with it (nothing without a class record).
  void warn(const LinkError& error, uint32_t classRecord, std::string_view phase) noexcept;
  // The stored error of a failed class; nothing for a class that has not failed.
  std::optional<LinkError> checkFailed(uint32_t classRecord) noexcept;

  // Drops a class's parsed data: its ClassData and every method's bytecode, handler table
  // and StackMap table.
  void dropClassData(uint32_t classRecord) noexcept;

  // Writes the class's data to the swap output as a record and makes the record's start the
  // class's swap position (-1 while it is written, and when the output refused it). The data
  // stays until dropClassData.
  void swapOutClass(uint32_t classRecord) noexcept;
  // Reads the class's record back: a new ClassData, and each method with bytecode gets its
  // bytecode, handler table and StackMap table again. java/lang/Error (no message) when the
  // class has no complete record (negative swap position) or the record does not read back
  // as written.
  std::optional<LinkError> swapInClass(uint32_t classRecord) noexcept;

 private:
  std::optional<LinkError> defineFromData(uint32_t record, ClassData& data);
  std::optional<LinkError> prepareClass(uint32_t classRecord);
  std::optional<LinkError> prepareSteps(uint32_t classRecord);
  std::optional<LinkError> verifyClass(uint32_t classRecord);
  std::optional<LinkError> compileClass(uint32_t classRecord);
  // Around a phase: the class's data read back when it is in the swap file, and put away
  // (written first when it has no record yet) and dropped after the phase.
  std::optional<LinkError> bringIn(uint32_t classRecord);
  void putAway(uint32_t classRecord);
  bool progressStep(bool linkStep) noexcept;
  void progressEnd() noexcept;
  void print(const std::string& line);
  std::string classNameOf(uint32_t classRecord);

  SessionSetup setup_;
  LinkErrors errors_;
  // The five name tables as the session found them, for a rollback.
  std::array<SymbolTable::RuntimeMark, 5> nameMarks_;
  std::unique_ptr<ClassRegistry> registry_;
  std::unique_ptr<SignatureCoder> coder_;
  std::unique_ptr<LoaderHeap> heap_;
  std::unique_ptr<ClassLinker> linker_;
  std::unique_ptr<ClassLayout> layout_;
  std::vector<std::unique_ptr<ClassData>> classData_;

  // Swapping.
  struct SwapEntry {
    uint32_t length = 0;
    uint32_t crc = 0;
  };
  SwapOutput* swapOutput_ = nullptr;
  SwapInput* swapInput_ = nullptr;
  bool swapping_ = false;
  std::unordered_map<uint32_t, SwapEntry> swapRecords_;       // by class record
  std::unordered_map<uint32_t, std::vector<uint32_t>> swappedInterfaceKeys_;

  // Progress.
  int64_t total_ = 0;
  int64_t done_ = 0;
  bool cancelled_ = false;
};

}  // namespace compiler
