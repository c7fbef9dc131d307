// The natives of zarn/nopkg/SuiteCompiler.java: the driver over the running system. A compile
// runs on the compile worker (compile_worker.h): the natives that start and resume it answer
// either a progress step, as -1 - percent, for the managed side to report to its listener, or
// the compile's final status. Every final status is kind << 8 | code, 0 for success, with the
// message kept for failureMessage.
//
// The natives of a compile only copy the arguments, start the worker and wait for its turns:
// they need little room and run on the calling managed thread's stack. Waiting off the system
// stack also leaves the system-stack words unused, so that each turn of the worker can take
// them over for its own stack and give them back unchanged. The compile's C++ runs on the
// worker's large stack, an image load on the system stack.

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

#include "compiler/image/compile_worker.h"
#include "compiler/image/image_roots.h"
#include "compiler/image/suite_compiler.h"
#include "host/properties.h"
#include "kernel/class_runtime.h"
#include "kernel/exceptions.h"
#include "kernel/heap.h"
#include "kernel/kernel.h"
#include "kernel/kernel_statics.h"
#include "kernel/native_call.h"
#include "kernel/native_interface.h"
#include "kernel/object_layout.h"
#include "native/storage/file_entry.h"
#include "native/storage/file_io.h"
#include "romimage/layout/rom_string.h"

namespace compiler {

namespace {

namespace rom = zarn::romimage;

// Failure kinds of the status.
constexpr int32_t kSuiteCompileKind = 1;
constexpr int32_t kImageFormatKind = 2;
constexpr int32_t kCodeMemoryKind = 3;
constexpr int32_t kIOKind = 4;
constexpr int32_t kEndOfFileKind = 5;
constexpr int32_t kErrorKind = 6;
constexpr int32_t kOutOfMemoryKind = 7;
constexpr int32_t kKindShift = 8;

constexpr std::string_view kMissingClasses = "the ROM image lacks the compiler's classes";
constexpr std::string_view kBadArguments = "class entries that do not match their archives";

std::string& failureMessageText() {
  static std::string message;
  return message;
}

int32_t statusOf(const std::optional<CompileFailure>& failure) {
  failureMessageText().clear();
  if (!failure) return 0;
  failureMessageText() = failure->message;
  int32_t kind = kOutOfMemoryKind;
  if (failure->is(kSuiteCompileExceptionClass)) kind = kSuiteCompileKind;
  else if (failure->is(kImageFormatExceptionClass)) kind = kImageFormatKind;
  else if (failure->is(kCodeMemoryErrorClass)) kind = kCodeMemoryKind;
  else if (failure->is(kIOExceptionClass)) kind = kIOKind;
  else if (failure->is(kEOFExceptionClass)) kind = kEndOfFileKind;
  else if (!failure->isHeapExhaustion()) kind = kErrorKind;
  return kind << kKindShift | (failure->code & 0xff);
}

std::string utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | c >> 12));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::u16string utf16(const char* text) {
  std::u16string out;
  if (text != nullptr) {
    for (const char* p = text; *p != 0; p++) out.push_back(static_cast<unsigned char>(*p));
  }
  return out;
}

uint32_t javaHash(std::u16string_view text) {
  uint32_t hash = 0;
  for (char16_t c : text) hash = 31 * hash + c;
  return hash;
}

// The String constants of a compile: the ROM image's own String when it has the text, so
// that a suite's literal is the very object the library's is; otherwise one pinned String per
// text, held for the collector until the compile ends.
class CompileStrings {
 public:
  uint32_t intern(std::u16string_view text) {
    if (const uint32_t rom = romString(text)) return rom;
    if (auto it = made_.find(std::u16string(text)); it != made_.end()) return it->second->get();
    Heap::pinNextAllocation();
    const uint32_t string = ZarnKNI_NewStringUtf16Safe(reinterpret_cast<const uint16_t*>(text.data()),
                                                       static_cast<int32_t>(text.size()));
    if (string == 0) return 0;
    held_.emplace_back().set(string);
    made_.emplace(std::u16string(text), &held_.back());
    return string;
  }

 private:
  static uint32_t romString(std::u16string_view text) {
    const uint32_t table = VMGlobals::internTable();
    if (table == 0) return 0;
    const int32_t buckets = ObjectLayout::arrayLength(table);
    if (buckets <= 0) return 0;
    const uint32_t bucket = javaHash(text) & static_cast<uint32_t>(buckets - 1);
    for (uint32_t s = ObjectLayout::arrayElement(table, bucket); s != 0;
         s = rom::pointerTo<rom::RomString>(s)->internNext) {
      if (rom::StringView(s).equals(text.data(), static_cast<uint32_t>(text.size()))) return s;
    }
    return 0;
  }

  std::deque<HeldReference> held_;
  std::unordered_map<std::u16string, HeldReference*> made_;
};

FileOperations deviceFiles() {
  return {file_open, file_read, file_write, file_close, file_seek, file_truncate, file_size, file_exists, file_delete};
}

// The running system as a compile sees it; nothing when the ROM image lacks a class the class
// loader makes records of.
std::optional<CompileEnvironment> runningEnvironment(CompileStrings& strings) {
  CompileEnvironment e;
  e.classes = {ClassRuntime::systemClass("MethodDescriptor"), ClassRuntime::systemClass("FieldDescriptor"),
               ClassRuntime::systemClass("[Ljava/lang/Class;")};
  if (e.classes.methodDescriptor == 0 || e.classes.fieldDescriptor == 0 || e.classes.classArray == 0) {
    return std::nullopt;
  }
  e.routines = linkedKernelRoutines();
  e.trapStubs = {e.routines.errorStub, e.routines.noClassDefStub()};
  e.image = ImageSystem::running();
  e.files = deviceFiles();
  e.baseDirectory = utf16(os_getBaseDir());
  e.internString = [&strings](std::u16string_view text) { return strings.intern(text); };
  return e;
}

// The class entries of the managed arrays, copied, one MemoryJar per archive (jarEnds[j]: the
// index after archive j's last entry).
std::optional<std::vector<MemoryJar>> jarsOf(uint32_t names, uint32_t contents, uint32_t jarEnds) {
  if (names == 0 || contents == 0 || jarEnds == 0 ||
      ObjectLayout::arrayLength(names) != ObjectLayout::arrayLength(contents)) {
    return std::nullopt;
  }
  const uint32_t count = static_cast<uint32_t>(ObjectLayout::arrayLength(names));
  std::vector<MemoryJar> jars(static_cast<size_t>(ObjectLayout::arrayLength(jarEnds)));
  uint32_t index = 0;
  for (uint32_t j = 0; j < jars.size(); j++) {
    const uint32_t end = ObjectLayout::arrayElement(jarEnds, j);
    if (end < index || end > count) return std::nullopt;
    for (; index < end; index++) {
      const uint32_t bytes = ObjectLayout::arrayElement(contents, index);
      std::optional<std::vector<uint8_t>> copy;
      if (bytes != 0) {
        const uint8_t* data = rom::pointerTo<uint8_t>(bytes + rom::kArrayElementsOffset);
        copy.emplace(data, data + ObjectLayout::arrayLength(bytes));
      }
      jars[j].add(utf8(Kernel::stringChars(ObjectLayout::arrayElement(names, index))), std::move(copy));
    }
  }
  if (index != count) return std::nullopt;
  return jars;
}

void reportHandled(const std::vector<MemoryJar>& jars, uint32_t handled) {
  if (handled == 0) return;
  const uint32_t length = static_cast<uint32_t>(ObjectLayout::arrayLength(handled));
  uint8_t* flags = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(handled + rom::kArrayElementsOffset));
  uint32_t index = 0;
  for (const MemoryJar& jar : jars) {
    for (const MemoryJar::Entry& entry : jar.entries()) {
      if (index < length) flags[index] = entry.deleted ? 1 : 0;
      index++;
    }
  }
}

constexpr std::string_view kCompileRunning = "a compile is running";
constexpr std::string_view kNoWorker = "no compile worker thread";
constexpr std::string_view kNoCompile = "no compile is running";

// The arguments of a compile, copied from the managed side when it starts.
struct CompileJob {
  std::vector<MemoryJar> jars;
  HeldReference handled;
  std::u16string imagePath;
  int32_t mode = kCompileInMemory;
  int32_t flags = 0;
};

// A compile, on the worker: the heap keeps every object of the session where it was made, and
// what the heap raised while the driver handled it is not thrown again.
int32_t runCompile(CompileJob& job, ProgressListener& baton) {
  CompileStrings strings;
  std::optional<CompileEnvironment> environment = runningEnvironment(strings);
  if (!environment) return statusOf(CompileFailure::error(kMissingClasses));
  std::vector<SuiteJar*> suite;
  for (MemoryJar& jar : job.jars) suite.push_back(&jar);
  const bool wasImmovable = Heap::setImmovableMode(true);
  const std::optional<CompileFailure> failure =
      job.mode == kCompileToFile ? SuiteCompiler::compileToFile(*environment, suite, job.imagePath, &baton)
                                 : SuiteCompiler::compileInMemory(*environment, suite, &baton, job.flags);
  Heap::setImmovableMode(wasImmovable);
  Throw::takePending();
  reportHandled(job.jars, job.handled.get());
  return statusOf(failure);
}

// What the managed side gets of a turn: -1 - percent for a progress step, else the status.
int32_t answerOf(const CompileWorker::Turn& turn) {
  return turn.finished ? turn.status : -1 - std::max<int32_t>(turn.percent, 0);
}

// Starts a compile over the managed arguments and answers its first turn.
int32_t startCompile(uint32_t names, uint32_t contents, uint32_t jarEnds, uint32_t handled,
                     std::u16string imagePath, int32_t mode, int32_t flags) {
  if (CompileWorker::active()) return statusOf(CompileFailure::error(kCompileRunning));
  std::optional<std::vector<MemoryJar>> jars = jarsOf(names, contents, jarEnds);
  if (!jars) return statusOf(CompileFailure::error(kBadArguments));
  auto job = std::make_shared<CompileJob>();
  job->jars = std::move(*jars);
  job->handled.set(handled);
  job->imagePath = std::move(imagePath);
  job->mode = mode;
  job->flags = flags;
  CompileWorker::Turn turn;
  if (!CompileWorker::start([job](ProgressListener& baton) { return runCompile(*job, baton); }, turn)) {
    return statusOf(CompileFailure::error(kNoWorker));
  }
  return answerOf(turn);
}

}  // namespace

}  // namespace compiler

extern "C" {

int32_t SuiteCompiler_compileToFile0Body(uint32_t names, uint32_t contents, uint32_t jarEnds, uint32_t handled,
                                         uint32_t path) noexcept {
  return compiler::startCompile(names, contents, jarEnds, handled, Kernel::stringChars(path),
                                compiler::kCompileToFile, 0);
}

int32_t SuiteCompiler_compileInMemory0Body(uint32_t names, uint32_t contents, uint32_t jarEnds, uint32_t handled,
                                           int32_t flags) noexcept {
  return compiler::startCompile(names, contents, jarEnds, handled, u"", compiler::kCompileInMemory, flags);
}

int32_t SuiteCompiler_resumeCompile0Body(int32_t goOn) noexcept {
  compiler::CompileWorker::Turn turn;
  if (!compiler::CompileWorker::resume(goOn != 0, turn)) {
    return compiler::statusOf(compiler::CompileFailure::error(compiler::kNoCompile));
  }
  return compiler::answerOf(turn);
}

void SuiteCompiler_abandonCompile0Body() noexcept { compiler::CompileWorker::abandon(); }

int32_t SuiteCompiler_loadImage0Body(uint32_t path) noexcept {
  // A load beside a session that waits for its turn would add names the session's rollback
  // drops.
  if (compiler::CompileWorker::active()) {
    return compiler::statusOf(compiler::CompileFailure::error(compiler::kCompileRunning));
  }
  const std::u16string imagePath = Kernel::stringChars(path);
  compiler::CompileStrings strings;
  std::optional<compiler::CompileEnvironment> environment = compiler::runningEnvironment(strings);
  compiler::CompileEnvironment loadOnly;
  if (!environment) {
    loadOnly.image = compiler::ImageSystem::running();
    loadOnly.files = compiler::deviceFiles();
  }
  const std::optional<compiler::CompileFailure> failure =
      compiler::SuiteCompiler::loadImage(environment ? *environment : loadOnly, imagePath);
  Throw::takePending();
  return compiler::statusOf(failure);
}

uint32_t SuiteCompiler_failureMessageBody() noexcept {
  const std::string& message = compiler::failureMessageText();
  return message.empty() ? 0 : Kernel::newString(message);
}

}  // extern "C"

ZARN_NATIVE_ENTRY(SuiteCompiler_compileToFile0, SuiteCompiler_compileToFile0Body, 1)
ZARN_NATIVE_ENTRY(SuiteCompiler_compileInMemory0, SuiteCompiler_compileInMemory0Body, 1)
ZARN_NATIVE_ENTRY(SuiteCompiler_resumeCompile0, SuiteCompiler_resumeCompile0Body, 0)
ZARN_NATIVE_ENTRY(SuiteCompiler_abandonCompile0, SuiteCompiler_abandonCompile0Body, 0)
ZARN_NATIVE_ENTRY_ON_SYSTEM_STACK(SuiteCompiler_loadImage0, SuiteCompiler_loadImage0Body, 0)
ZARN_NATIVE_ENTRY(SuiteCompiler_failureMessage, SuiteCompiler_failureMessageBody, 0)
