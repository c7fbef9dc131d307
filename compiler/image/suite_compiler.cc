/*
 * Drives a suite compile and the loading of its image. compile holds a process-wide lock and runs
 * attempts. Each attempt builds a CompileAttempt with a file or code-memory writer, a session, a
 * verifier and a bytecode compiler. It then defines each JAR's classes, links, and ends the
 * session, which it commits only for a memory compile. A first heap exhaustion retries once with a
 * swap file. compileToFile removes a failed image. loadImage maps format failures to missing or
 * foreign images, and loadOrCompile rebuilds the image in those two cases and loads it again.
 */
#include "compiler/image/suite_compiler.h"

#include <cstdio>
#include <memory>
#include <mutex>

#include "compiler/codegen/linker_resolver.h"
#include "compiler/image/compiled_image.h"
#include "compiler/image/direct_code_block_writer.h"
#include "compiler/image/file_image_writer.h"
#include "compiler/image/image_loader.h"
#include "compiler/loader/loaded_class.h"
#include "compiler/loader/method_descriptor.h"
#include "compiler/loader/verifier.h"
#include "kernel/class_registry.h"

namespace compiler {

namespace {

constexpr std::string_view kClassSuffix = ".class";
constexpr uint32_t kDefineWeight = 30;

// compile holds this for every attempt, so at most one compile runs through SuiteCompiler at a
// time.
std::mutex& compileLock() {
  static std::mutex lock;
  return lock;
}

// With no console set, each line goes to stdout with a newline and is flushed at once.
void print(const CompileEnvironment& environment, std::string_view line) {
  if (environment.console) {
    environment.console(std::string(line));
  } else {
    std::fputs((std::string(line) + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

// The session's verify and compile phases: the verifier and the bytecode compiler over the
// session's linker.
class DriverPhases final : public ClassPhases {
 public:
  Verifier* verifier = nullptr;
  BytecodeCompiler* compiler = nullptr;

  // Array classes have nothing to verify or compile. Before the attempt wires in the verifier and
  // compiler, and after end clears them, each phase succeeds without doing anything.
  std::optional<LinkError> verifyClass(uint32_t classRecord) override {
    if (isArray(classRecord) || verifier == nullptr) return std::nullopt;
    return verifier->verifyClass(classRecord);
  }
  std::optional<LinkError> compileClass(uint32_t classRecord) override {
    if (isArray(classRecord) || compiler == nullptr) return std::nullopt;
    // A false return is reported as a link error of kOutOfMemoryErrorClass with an empty message.
    if (!compiler->compileClass(classRecord)) return LinkError{std::string(kOutOfMemoryErrorClass), ""};
    return std::nullopt;
  }

 private:
  static bool isArray(uint32_t classRecord) { return (classRecordAt(classRecord).flags & kClassArray) != 0; }
};

// One attempt of a compile: the writer, the session and the compiler over it.
class CompileAttempt {
 public:
  CompileAttempt(const CompileEnvironment& environment, ProgressListener* listener, int32_t mode,
                 ImageOutput* output, uint32_t classCount)
      : environment_(environment), mode_(mode) {
    // Only the raw pointer of the chosen writer is set. link tests imageWriter_ and directWriter_
    // to tell the two modes apart.
    if (mode == kCompileToFile) {
      auto writer = std::make_unique<FileImageWriter>(*output, kImageVariant, environment.image);
      // The callback captures this. relocateSessionCode returns at once after end has reset
      // compiler_, so late calls do nothing.
      writer->relocateSessionCode = [this](uint32_t limit) { relocateSessionCode(limit); };
      imageWriter_ = writer.get();
      writer_ = std::move(writer);
    } else {
      auto writer = std::make_unique<DirectCodeBlockWriter>(environment.image);
      directWriter_ = writer.get();
      writer_ = std::move(writer);
    }
    SessionSetup setup;
    setup.classes = environment.classes;
    setup.trapStubs = environment.trapStubs;
    setup.writer = writer_.get();
    setup.phases = &phases_;
    setup.listener = listener;
    setup.classCount = classCount;
    setup.defineWeight = kDefineWeight;
    setup.internString = environment.internString;
    setup.newInternTable = environment.newInternTable;
    setup.console = environment.console;
    began_ = loader_.beginSession(setup);
    // If the session does not begin, nothing else is built. began() reports this to compile, and
    // end in the destructor then returns at once.
    if (!began_) return;
    writer_->objects().setRegistry(&loader_.registry());
    resolver_ = std::make_unique<LinkerResolver>(loader_.linker());
    verifier_ = std::make_unique<Verifier>(loader_.linker());
    // The compiler writes through writer_ and resolves through resolver_, so both must outlive it.
    // end resets the compiler before the resolver, and writer_ is destroyed after it.
    compiler_ = std::make_unique<BytecodeCompiler>(*writer_, *resolver_, environment.routines, environment.options);
    // Until this point the phases hold null pointers, so they do nothing.
    phases_.verifier = verifier_.get();
    phases_.compiler = compiler_.get();
  }

  // An attempt dropped without an explicit end, as on an early return, ends its session without
  // committing it.
  ~CompileAttempt() { end(false); }

  bool began() const { return began_; }
  AppClassLoader& loader() { return loader_; }
  CodeBlockWriter& writer() { return *writer_; }

  // Defines the classes of a JAR. `handled` ends true when a class entry was handled and
  // the session was not cancelled meanwhile.
  std::optional<CompileFailure> defineJarClasses(SuiteJar& jar, bool& handled) {
    handled = false;
    ClassRegistry& registry = loader_.registry();
    const uint32_t count = jar.entryCount();
    uint32_t index = 0;
    // The loop also stops as soon as the session is cancelled.
    for (; index < count && !loader_.isCancelled(); index++) {
      const std::string name = jar.entryName(index);
      if (!name.ends_with(kClassSuffix)) continue;
      const std::string className = name.substr(0, name.size() - kClassSuffix.size());
      // A name that gets no key fails as not found. A key that is not a registry key is never
      // defined; it only gets the kOverrideWarning line.
      const uint32_t key = registry.keyOfName(className, true);
      if (key == 0) return CompileFailure::error(className + std::string(kNotFound));
      if (ClassRegistry::isRegistryKey(key)) {
        std::optional<std::vector<uint8_t>> bytes = jar.entryBytes(index);
        if (!bytes) return CompileFailure::error(className + std::string(kNotFound));
        // The whole entry is defined, from offset 0 to its size. The first define that fails ends
        // the JAR with its link error.
        Resolution defined = loader_.defineClassFromBytes(key, *bytes, 0, bytes->size());
        if (!defined.ok()) return CompileFailure::fromLinkError(*defined.error);
      } else {
        print(environment_, std::string(kOverrideWarning) + className);
      }
      // Warned entries and defined entries alike are marked deleted and count as handled.
      jar.markDeleted(index);
      handled = true;
    }
    // A cancelled loop leaves handled false even if earlier entries were handled. A JAR with no
    // class entries also ends false, and compile turns both cases into kNoClassesOrCancelled.
    if (index < count) handled = false;  // cancelled
    return std::nullopt;
  }

  std::optional<CompileFailure> link() {
    std::optional<LinkError> error = loader_.linkAll();
    // A listener that refused a link step cancels the compile as it does during definition.
    if (loader_.isCancelled()) return CompileFailure::suiteCompile(kNoClassesOrCancelled);
    // What the writer failed with explains an allocation the session saw fail.
    if (writer_->failed()) return *writer_->failure();
    if (error) return CompileFailure::fromLinkError(*error);
    // After a clean link, a file compile finishes the image, and any failure the writer met while
    // finishing is returned.
    if (imageWriter_ != nullptr) {
      imageWriter_->finishImage();
      if (imageWriter_->failed()) return *imageWriter_->failure();
    }
    // Only a memory compile rewrites method code addresses to real ones.
    if (directWriter_ != nullptr) placeMethodCode();
    return std::nullopt;
  }

  // Ends the session: only a successful compile into memory commits it.
  void end(bool done) {
    if (!began_) return;
    // Cleared first, so a second call (the destructor after compile's explicit end) returns at
    // once.
    began_ = false;
    // The phases stop pointing at the verifier and compiler before those are destroyed, and all
    // three go before the session ends.
    phases_.verifier = nullptr;
    phases_.compiler = nullptr;
    compiler_.reset();
    verifier_.reset();
    resolver_.reset();
    // A file compile never commits, even when it is done; what it produced is the image file.
    loader_.endSession(done && mode_ == kCompileInMemory);
  }

 private:
  // Pages leave an image writer's window: the branches that still wait in them go to the
  // writer as label references.
  void relocateSessionCode(uint32_t limit) {
    if (compiler_ == nullptr) return;
    for (uint32_t c : loader_.registry().classes()) {
      // Only non-array classes defined at run time have method chains from this session.
      if (!isDefinedAtRunTime(c) || (classRecordAt(c).flags & kClassArray) != 0) continue;
      compiler_->resolveMethodChainsBelow(c, limit);
    }
    compiler_->flushSessionState(limit);
  }

  // After a compile into code memory the method records of the committed classes give the
  // code's real addresses, not the image addresses it was laid out at, so that a code address
  // (a stack trace's) finds its method. A split method's ranges stay as they are, and so do
  // the records of a class that failed, whose methods were never compiled.
  void placeMethodCode() {
    for (uint32_t c : loader_.registry().classes()) {
      if (!isDefinedAtRunTime(c) || (classRecordAt(c).flags & kClassArray) != 0) continue;
      if (LoadedClass::at(c).hasFailed()) continue;
      for (uint32_t m = LoadedClass::at(c).methodList; m != 0; m = MethodDescriptor::at(m).next) {
        MethodDescriptor& method = MethodDescriptor::at(m);
        if ((method.flags & kMethodSplitCode) != 0) continue;
        // Only addresses in [kCodeSpace, kDataSpace) are image code addresses and get translated;
        // any other value is left as it is.
        if (method.code >= kCodeSpace && method.code < kDataSpace) method.code = directWriter_->translate(method.code);
      }
    }
  }

  const CompileEnvironment& environment_;
  int32_t mode_;
  std::unique_ptr<CodeBlockWriter> writer_;
  FileImageWriter* imageWriter_ = nullptr;
  DirectCodeBlockWriter* directWriter_ = nullptr;
  DriverPhases phases_;
  AppClassLoader loader_;
  std::unique_ptr<LinkerResolver> resolver_;
  std::unique_ptr<Verifier> verifier_;
  std::unique_ptr<BytecodeCompiler> compiler_;
  bool began_ = false;
};

// Counts the entries whose names end in .class; compile adds these up over all JARs to give the
// session its class count.
uint32_t countJarClasses(SuiteJar& jar) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < jar.entryCount(); i++) {
    if (jar.entryName(i).ends_with(kClassSuffix)) count++;
  }
  return count;
}

// The swap file of an attempt with swapping: created empty and handed to the session as its
// swap streams (records appended at the end, read back from their positions); the session
// forgets the streams and the file is deleted at the attempt's end.
class SwapFile final : public SwapOutput, public SwapInput {
 public:
  // With no open function, or an open that fails, file_ stays null and the loader gets no swap
  // streams, which opened() reports.
  SwapFile(const CompileEnvironment& environment, AppClassLoader& loader)
      : environment_(environment), loader_(loader) {
    path_ = environment.baseDirectory + std::u16string(kSwapFileName);
    if (environment.files.open != nullptr) file_ = DeviceFile::openForWriting(environment.files, path_);
    if (file_ != nullptr) loader_.setSwapStreams(this, this);
  }
  ~SwapFile() override {
    // The streams are taken from the loader before the file is closed, so the session cannot reach
    // a closed file.
    loader_.clearSwapStreams();
    if (file_ != nullptr) file_->close();
    // Also after a failed open, which may have left the file; a failed delete is no failure
    // of the compile.
    if (environment_.files.remove != nullptr) environment_.files.remove(path_.data(), static_cast<int32_t>(path_.size()));
  }
  bool opened() const { return file_ != nullptr; }

  // These stream methods use file_ without a check; the loader receives them only when the file
  // opened.
  uint32_t length() const noexcept override { return file_->length(); }
  bool append(const uint8_t* bytes, uint32_t count) noexcept override {
    // Each append first seeks to the current end, because readAt may have moved the position.
    return file_->seek(file_->length()) && file_->write(bytes, count);
  }
  bool readAt(uint32_t position, uint8_t* bytes, uint32_t count) noexcept override {
    // A range past the end fails without reading. The 64-bit sum keeps position + count from
    // wrapping, so position 0xFFFFFFF0 with count 0x20 is refused.
    if (uint64_t{position} + count > file_->length() || !file_->seek(position)) return false;
    // read may return fewer bytes than asked; the loop goes on until count bytes have arrived, and
    // a read of zero or less fails.
    while (count > 0) {
      const int32_t n = file_->read(bytes, count);
      if (n <= 0) return false;
      bytes += n;
      count -= static_cast<uint32_t>(n);
    }
    return true;
  }

 private:
  const CompileEnvironment& environment_;
  AppClassLoader& loader_;
  std::u16string path_;
  std::unique_ptr<DeviceFile> file_;
};

}  // namespace

std::optional<CompileFailure> SuiteCompiler::compile(const CompileEnvironment& environment,
                                                     std::span<SuiteJar* const> jars, ProgressListener* listener,
                                                     int32_t mode, ImageOutput* output, int32_t) noexcept {
  std::lock_guard guard(compileLock());
  // Only the two modes are accepted, and a file compile needs an output.
  if ((mode != kCompileInMemory && mode != kCompileToFile) || (mode == kCompileToFile && output == nullptr)) {
    print(environment, kCompilationFailed);
    return CompileFailure::error("compile mode");
  }
  bool swapping = false;
  for (;;) {
    // Each attempt starts the output empty at position 0, so a retry overwrites what the failed
    // attempt wrote.
    if (output != nullptr && (!output->setLength(0) || !output->seek(0))) {
      print(environment, kCompilationFailed);
      return CompileFailure::io("");
    }
    uint32_t classCount = 0;
    for (SuiteJar* jar : jars) classCount += countJarClasses(*jar);
    CompileAttempt attempt(environment, listener, mode, output, classCount);
    // A session that could not begin is reported as one already running.
    if (!attempt.began()) {
      print(environment, kCompilationFailed);
      return CompileFailure::error("a compile session is running");
    }
    std::unique_ptr<SwapFile> swapFile;
    std::optional<CompileFailure> failure;
    if (swapping) {
      print(environment, kSwappingEnabled);
      swapFile = std::make_unique<SwapFile>(environment, attempt.loader());
      // A swap file that does not open fails the attempt with an I/O failure before any JAR is
      // read.
      if (!swapFile->opened()) failure = CompileFailure::io("");
    }

    for (SuiteJar* jar : jars) {
      if (failure) break;
      bool handled = false;
      failure = attempt.defineJarClasses(*jar, handled);
      // A JAR with no handled class entry, or one cut short by cancellation, fails the whole
      // compile.
      if (!failure && !handled) failure = CompileFailure::suiteCompile(kNoClassesOrCancelled);
      if (failure) break;
    }
    if (!failure) failure = attempt.link();
    const bool done = !failure.has_value();
    // The swap file is destroyed before end, so its destructor clears the loader's streams while
    // the session still exists.
    swapFile.reset();
    attempt.end(done);
    if (done) return std::nullopt;

    // Say the first attempt fails with heap exhaustion: swapping becomes true and the loop runs
    // again with a swap file. A second heap exhaustion prints kOutOfMemoryWarning and then
    // kCompilationFailed. A code-memory failure is never retried, but it prints the warning too.
    const bool memoryShort = failure->isHeapExhaustion() || failure->is(kCodeMemoryErrorClass);
    if (failure->isHeapExhaustion() && !swapping) {
      swapping = true;
      continue;
    }
    if (memoryShort) print(environment, kOutOfMemoryWarning);
    print(environment, kCompilationFailed);
    return failure;
  }
}

std::optional<CompileFailure> SuiteCompiler::compileToFile(const CompileEnvironment& environment,
                                                           std::span<SuiteJar* const> jars,
                                                           std::u16string_view imagePath,
                                                           ProgressListener* listener) noexcept {
  std::unique_ptr<DeviceFile> output = DeviceFile::openForWriting(environment.files, imagePath);
  if (output == nullptr) return CompileFailure::io("");
  std::optional<CompileFailure> failure = compile(environment, jars, listener, kCompileToFile, output.get(), 0);
  output->close();
  // A failed compile leaves no partial image, because the file is closed and then removed.
  if (failure) environment.files.remove(imagePath.data(), static_cast<int32_t>(imagePath.size()));
  return failure;
}

std::optional<CompileFailure> SuiteCompiler::loadImage(const CompileEnvironment& environment,
                                                       std::u16string_view imagePath) noexcept {
  std::unique_ptr<DeviceFile> input = DeviceFile::openForReading(environment.files, imagePath);
  if (input == nullptr) return CompileFailure::suiteCompile(kImageMissing);
  ImageLoader loader(environment.image);
  std::optional<CompileFailure> failure = loader.load(*input, kImageVariant);
  input->close();
  if (failure && failure->is(kImageFormatExceptionClass)) {
    // A file that does not begin with the magic is no image at all: the same as none.
    if (failure->code == kBadMagic || failure->code == kNamesInUse) return CompileFailure::suiteCompile(kImageMissing);
    if (failure->code == kOtherRomImage || failure->code == kOtherVariant) {
      return CompileFailure::suiteCompile(kImageOfAnotherRom);
    }
  }
  return failure;
}

std::optional<CompileFailure> SuiteCompiler::loadOrCompile(const CompileEnvironment& environment,
                                                           std::span<SuiteJar* const> jars,
                                                           std::u16string_view imagePath, ProgressListener* listener,
                                                           int32_t* refused) noexcept {
  if (refused != nullptr) *refused = 0;
  std::optional<CompileFailure> failure = loadImage(environment, imagePath);
  // Only a missing image or one for another ROM is rebuilt; success and every other failure return
  // as they are. For example, with no file the load gives kImageMissing, so refused is set, the
  // image is compiled to the file, and that file is loaded.
  if (!failure || !failure->is(kSuiteCompileExceptionClass) ||
      (failure->code != kImageMissing && failure->code != kImageOfAnotherRom)) {
    return failure;
  }
  if (refused != nullptr) *refused = failure->code;
  // A failed rebuild is returned, and refused still records why the first load was refused.
  if (auto rebuilt = compileToFile(environment, jars, imagePath, listener)) return rebuilt;
  return loadImage(environment, imagePath);
}

std::optional<CompileFailure> SuiteCompiler::compileInMemory(const CompileEnvironment& environment,
                                                             std::span<SuiteJar* const> jars,
                                                             ProgressListener* listener, int32_t flags) noexcept {
  return compile(environment, jars, listener, kCompileInMemory, nullptr, flags);
}

}  // namespace compiler
