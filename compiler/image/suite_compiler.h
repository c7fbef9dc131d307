#pragma once

// The one way the application manager turns a suite's classes into running code:
// compileToFile (an install: the suite's compiled image file), loadImage (a launch: the image
// file into code memory), loadOrCompile (a launch that compiles the image file again when it
// is missing, no image or of another build) and compileInMemory (a launch without a usable
// image: straight into code memory). One compile runs at a time (the compile lock); each attempt is one compile
// session of the class loader, which commits only for a successful compile into memory. A
// heap shortage makes one more attempt with swapping on; exhausted code memory never does.
//
// The driver prints on the console:
//   "QELM: Compiling with swapping enabled."         before the attempt with swapping
//   "QELM Warning: attempt to override class " + n   for a class the ROM or a loaded image has
//   "QELM Warning: Out of memory."                   when memory stays short
//   "QELM Warning: Compilation FAILED."              for every compile that fails
//
// Every operation answers nothing on success and the throwable for its managed caller
// otherwise, and runs to completion on the calling thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "compiler/codegen/bytecode_compiler.h"
#include "compiler/codegen/kernel_routines.h"
#include "compiler/image/compile_failure.h"
#include "compiler/image/image_file.h"
#include "compiler/image/image_system.h"
#include "compiler/image/suite_jar.h"
#include "compiler/loader/app_class_loader.h"

namespace compiler {

// Compile modes.
inline constexpr int32_t kCompileInMemory = 0;
inline constexpr int32_t kCompileToFile = 1;
inline constexpr int32_t kLoadImage = 3;

inline constexpr std::string_view kSwappingEnabled = "QELM: Compiling with swapping enabled.";
inline constexpr std::string_view kOutOfMemoryWarning = "QELM Warning: Out of memory.";
inline constexpr std::string_view kCompilationFailed = "QELM Warning: Compilation FAILED.";
inline constexpr std::string_view kOverrideWarning = "QELM Warning: attempt to override class ";
inline constexpr std::u16string_view kSwapFileName = u"swapfile1.dat";
inline constexpr std::string_view kNotFound = " not found";

// What a compile needs of the running system.
struct CompileEnvironment {
  LoaderClasses classes;
  TrapStubs trapStubs;
  KernelRoutines routines;
  CompilerOptions options;
  ImageSystem image;
  FileOperations files{};
  // The base directory ("File.basedir") that holds the swap file.
  std::u16string baseDirectory;
  // The interned java/lang/String of a constant; the rollback's new intern table.
  std::function<uint32_t(std::u16string_view)> internString;
  std::function<void()> newInternTable;
  // System.out; stdout when empty.
  std::function<void(const std::string&)> console;
};

class SuiteCompiler {
 public:
  // Compiles every class of the JARs into the image file at the path; a failed compile
  // leaves no file behind.
  static std::optional<CompileFailure> compileToFile(const CompileEnvironment& environment,
                                                     std::span<SuiteJar* const> jars,
                                                     std::u16string_view imagePath,
                                                     ProgressListener* listener) noexcept;
  // Loads the image file into a new CodeMemory and installs it: SuiteCompileException 2 when
  // the path names no file or a file that is no compiled image (it does not begin with the
  // image magic), 3 when the image belongs to another ROM image (another build) or variant.
  static std::optional<CompileFailure> loadImage(const CompileEnvironment& environment,
                                                 std::u16string_view imagePath) noexcept;
  // A launch: loads the image file; when it is missing, no image, or an image of another
  // build, compiles the JARs into the file again and loads that. `refused`, when given,
  // receives the SuiteCompileException code the first load was refused with (0 when it
  // loaded). A failed rebuild leaves no file.
  static std::optional<CompileFailure> loadOrCompile(const CompileEnvironment& environment,
                                                     std::span<SuiteJar* const> jars,
                                                     std::u16string_view imagePath, ProgressListener* listener,
                                                     int32_t* refused = nullptr) noexcept;
  // Compiles every class of the JARs into code memory and commits them.
  static std::optional<CompileFailure> compileInMemory(const CompileEnvironment& environment,
                                                       std::span<SuiteJar* const> jars,
                                                       ProgressListener* listener, int32_t flags) noexcept;
  // The common worker (mode 0 into memory, mode 1 into the output), under the compile lock.
  static std::optional<CompileFailure> compile(const CompileEnvironment& environment,
                                               std::span<SuiteJar* const> jars, ProgressListener* listener,
                                               int32_t mode, ImageOutput* output, int32_t flags) noexcept;
};

}  // namespace compiler
