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
// Not here yet: swapping class data out to the swap file between phases (the session keeps
// every class's data in memory until the class is compiled).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/loader/class_data.h"
#include "compiler/loader/class_layout.h"
#include "compiler/loader/class_linker.h"
#include "compiler/loader/layout_writer.h"
#include "compiler/loader/link_errors.h"
#include "compiler/loader/loader_heap.h"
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

  // True once the listener refused a progress report.
  bool isCancelled() const noexcept { return cancelled_; }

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

 private:
  std::optional<LinkError> defineFromData(uint32_t record, ClassData& data);
  std::optional<LinkError> prepareClass(uint32_t classRecord);
  std::optional<LinkError> prepareSteps(uint32_t classRecord);
  std::optional<LinkError> verifyClass(uint32_t classRecord);
  std::optional<LinkError> compileClass(uint32_t classRecord);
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

  // Progress.
  int64_t total_ = 0;
  int64_t done_ = 0;
  bool cancelled_ = false;
};

}  // namespace compiler
