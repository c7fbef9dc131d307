// Compiled images: a suite compiled into an image file, loaded back into code memory and run;
// images that must be refused; the writers' placement and relocation rules; the driver's
// failures and its compile straight into code memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "compiler/image/branch_relocation.h"
#include "compiler/image/call_site_map_builder.h"
#include "compiler/image/code_memory.h"
#include "compiler/image/compiled_image.h"
#include "compiler/image/direct_code_block_writer.h"
#include "compiler/image/file_image_writer.h"
#include "compiler/image/image_loader.h"
#include "compiler/image/image_words.h"
#include "compiler/image/suite_compiler.h"
#include "kernel/heap.h"
#include "tests/compiler/fixtures/image/image_suite.h"

namespace imagetest {
namespace {

using compiler::CodeMemory;
using compiler::CompileFailure;
using compiler::SuiteCompiler;
using compiler::SuiteJar;
using compiler::testing::word;

constexpr std::u16string_view kImagePath = u"/s1_.obj";
constexpr std::u16string_view kDamagedPath = u"/s2_.obj";
// Vtable slots of the fixtures' first public methods (java/lang/Object has three).
constexpr uint32_t kFirstSlot = 3;

// run(x) of img/Big: twice the result of x = 2 (31x + 7) applied kBigSteps times.
uint64_t bigRun(uint64_t x) {
  for (int i = 0; i < fixtures::image::kBigSteps; i++) x = 2 * (31 * x + 7);
  return 2 * x;
}

std::string describe(const std::optional<CompileFailure>& f) {
  return f ? f->errorClass + " \"" + f->message + "\" " + std::to_string(f->code) : "success";
}

uint32_t branchDestination(uint32_t at) { return compiler::branchTarget(at, word(at)); }

// Image files as bytes: header, inflated body, directory.
struct ImageBytes {
  std::vector<uint8_t> header;
  std::vector<uint8_t> body;
  std::vector<uint8_t> directory;
};

class MemoryFile final : public compiler::ImageOutput, public compiler::ImageInput {
 public:
  std::vector<uint8_t> bytes;
  bool write(const uint8_t* data, uint32_t length) noexcept override {
    if (position_ + length > bytes.size()) bytes.resize(position_ + length);
    std::memcpy(bytes.data() + position_, data, length);
    position_ += length;
    return true;
  }
  uint32_t position() const noexcept override { return position_; }
  bool seek(uint32_t position) noexcept override {
    position_ = position;
    return true;
  }
  bool setLength(uint32_t length) noexcept override {
    bytes.resize(length);
    return true;
  }
  uint32_t length() const noexcept override { return static_cast<uint32_t>(bytes.size()); }
  int32_t read(uint8_t* data, uint32_t length) noexcept override {
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(bytes.size()) - std::min<uint32_t>(position_, static_cast<uint32_t>(bytes.size())));
    std::memcpy(data, bytes.data() + position_, n);
    position_ += n;
    return static_cast<int32_t>(n);
  }

 private:
  uint32_t position_ = 0;
};

ImageBytes split(const std::string& file) {
  MemoryFile in;
  in.bytes.assign(file.begin(), file.end());
  const uint32_t directory = compiler::wordAt(in.bytes.data() + compiler::kDirectoryOffsetPosition);
  ImageBytes image;
  image.header.assign(in.bytes.begin(), in.bytes.begin() + compiler::kImageHeaderBytes);
  image.directory.assign(in.bytes.begin() + directory, in.bytes.end());
  compiler::InflateInput body(in, compiler::kImageHeaderBytes, directory);
  uint8_t byte;
  while (!body.readFully(&byte, 1)) image.body.push_back(byte);
  return image;
}

std::string join(const ImageBytes& image) {
  MemoryFile out;
  out.write(image.header.data(), static_cast<uint32_t>(image.header.size()));
  compiler::DeflateOutput body(out);
  body.write(image.body.data(), static_cast<uint32_t>(image.body.size()));
  body.finish();
  const uint32_t directory = out.position();
  out.write(image.directory.data(), static_cast<uint32_t>(image.directory.size()));
  compiler::storeWordAt(out.bytes.data() + compiler::kDirectoryOffsetPosition, directory);
  return std::string(out.bytes.begin(), out.bytes.end());
}

class CompiledImage : public ImageSuite {
 protected:
  std::optional<CompileFailure> compileSuite(compiler::MemoryJar& jar, std::u16string_view path = kImagePath) {
    SuiteJar* jars[] = {&jar};
    return SuiteCompiler::compileToFile(environment, jars, path, nullptr);
  }
  std::string imageFile(std::u16string_view path = kImagePath) {
    return test_support::readFile(device.path() + text(path));
  }
  // The suite's classes, compiled into code memory and committed, run.
  void expectCommittedSuiteRuns() {
    const uint32_t calc = loadedClass("img/Calc");
    ASSERT_NE(calc, 0u);
    EXPECT_EQ(call(calc, slotCode(calc, kFirstSlot), {2, 3}), 10u);
    const uint32_t big = loadedClass("img/Big");
    EXPECT_EQ(call64(big, slotCode(big, kFirstSlot), {1, 0}), bigRun(1));
    const uint32_t other = loadedClass("img/Other");
    EXPECT_TRUE(rom::StringView(call(other, slotCode(other, kFirstSlot), {})).equals(u"abc", 3));
  }
};

TEST_F(CompiledImage, SuiteCompiledToAFileLoadsIntoCodeMemoryAndRuns) {
  compiler::MemoryJar jar = suiteJar();
  auto failure = compileSuite(jar);
  ASSERT_FALSE(failure) << describe(failure);
  // The file compile rolled its session back: the classes exist only in the image.
  EXPECT_EQ(loadedClass("img/Calc"), 0u);
  for (const auto& entry : jar.entries()) EXPECT_EQ(entry.deleted, entry.name.ends_with(".class")) << entry.name;

  failure = SuiteCompiler::loadImage(environment, kImagePath);
  ASSERT_FALSE(failure) << describe(failure);
  const uint32_t calc = loadedClass("img/Calc");
  ASSERT_NE(calc, 0u);
  CodeMemory* memory = CodeMemory::at(installed.codeMemory);
  ASSERT_NE(memory, nullptr);
  EXPECT_TRUE(memory->holds(calc, sizeof(rom::ClassRecord)));
  EXPECT_EQ(compiler::classRecordAt(calc).object.headerWord & 7, 7u);

  // A static field, a call into another class and the vtable, relocated.
  EXPECT_EQ(call(calc, slotCode(calc, kFirstSlot), {1, 2}), 6u);
  EXPECT_EQ(call(calc, slotCode(calc, kFirstSlot), {1, 2}), 12u);

  // One "abc" for both classes: an image string, and the one the intern table holds.
  const uint32_t other = loadedClass("img/Other");
  const uint32_t abc = call(calc, slotCode(calc, kFirstSlot + 1), {});
  EXPECT_EQ(call(other, slotCode(other, kFirstSlot), {}), abc);
  EXPECT_TRUE(rom::StringView(abc).equals(u"abc", 3));
  EXPECT_TRUE(memory->holds(abc, sizeof(rom::RomString)));
  ASSERT_NE(installed.internTable, 0u);
  const uint32_t bucket = ('a' * 31 * 31 + 'b' * 31 + 'c') & (compiler::kInternBuckets - 1);
  EXPECT_EQ(word(installed.internTable + rom::kArrayElementsOffset + 4 * bucket), abc);
  EXPECT_EQ(installed.lockSlotsAdded, 7);  // five classes and two strings

  // Code over many pages, with a call that waited while pages were written out.
  const uint32_t big = loadedClass("img/Big");
  EXPECT_EQ(call64(big, slotCode(big, kFirstSlot), {5, 0}), bigRun(5));

  // A constant longer than a page lives in a data segment.
  const uint32_t textClass = loadedClass("img/Text");
  const uint32_t longText = call(textClass, slotCode(textClass, kFirstSlot), {});
  ASSERT_EQ(rom::StringView(longText).count(), static_cast<uint32_t>(fixtures::image::kTextLength));
  EXPECT_EQ(rom::StringView(longText).charAt(4999), 'a' + 4999 % 26);

  ASSERT_FALSE(installed.maps.empty());
  for (uint32_t map : installed.maps) EXPECT_TRUE(memory->holds(word(map), 4));

  // The end of the suite's task gives every block back; the image's classes and strings,
  // which lived there, are no longer found.
  const uint32_t owned = CodeMemory::ownedBlockCount();
  CodeContext::release();
  EXPECT_LT(CodeMemory::ownedBlockCount(), owned);
  EXPECT_EQ(CodeMemory::at(installed.codeMemory), nullptr);
  EXPECT_EQ(loadedClass("img/Calc"), 0u);
  EXPECT_EQ(loadedClass("img/Big"), 0u);
  EXPECT_EQ(word(installed.internTable + rom::kArrayElementsOffset + 4 * bucket), 0u);
}

// Images that must not load: each leaves no code block, class or code context behind.
TEST_F(CompiledImage, ImagesThatDoNotBelongOrAreDamagedAreRefused) {
  compiler::MemoryJar jar = suiteJar();
  ASSERT_FALSE(compileSuite(jar));
  const std::string good = imageFile();
  const ImageBytes parts = split(good);
  // The first code chain of the first page group, and where its first word lies in the body.
  compiler::WordReader record({parts.body.data() + 4, parts.body.size() - 4});
  ASSERT_GT(record.next(), 0u);  // code chains
  record.next();
  const uint32_t chainHead = record.next();
  const uint32_t recordLength = compiler::wordAt(parts.body.data());
  ASSERT_LT(chainHead, compiler::kCodeSpace + compiler::kImagePageSize);
  // Page 0 is the group's first block: after the record, the block count and its size.
  const size_t headInBody = 4 + recordLength + 8 + (chainHead - compiler::kCodeSpace);

  struct Case {
    const char* what;
    std::function<std::string()> damage;
    std::string_view errorClass;
    int32_t code;
  };
  auto patchedHeader = [&](uint32_t index, uint32_t value) {
    std::string file = good;
    compiler::storeWordAt(reinterpret_cast<uint8_t*>(file.data()) + 4 * index, value);
    return file;
  };
  const Case cases[] = {
      {"another ROM identity", [&] { return patchedHeader(1, kRomImageId + 1); }, compiler::kSuiteCompileExceptionClass, 3},
      {"another ROM header", [&] { return patchedHeader(2, 0x1000); }, compiler::kSuiteCompileExceptionClass, 3},
      {"another variant", [&] { return patchedHeader(3, 2); }, compiler::kSuiteCompileExceptionClass, 3},
      {"not an image", [&] { return patchedHeader(0, 0x504B0304); }, compiler::kSuiteCompileExceptionClass, 2},
      {"cut inside the header", [&] { return good.substr(0, 20); }, compiler::kEOFExceptionClass, 0},
      {"cut inside the body", [&] { return good.substr(0, good.size() / 2); }, compiler::kIOExceptionClass, 0},
      {"cut inside the pages",
       [&] {
         ImageBytes image = parts;
         image.body.resize(headInBody + 64);
         return join(image);
       },
       compiler::kEOFExceptionClass, 0},
      {"relocation head outside the pages",
       [&] {
         ImageBytes image = parts;
         compiler::storeWordAt(image.body.data() + 4 + 8, 0x7FFFFFF0);
         return join(image);
       },
       compiler::kIOExceptionClass, 0},
      {"chain word leading out of its page",
       [&] {
         ImageBytes image = parts;
         uint32_t chainWord;
         std::memcpy(&chainWord, image.body.data() + headInBody, 4);
         chainWord = (chainWord & compiler::kChainLowMask) | static_cast<uint32_t>(-0x4000) << compiler::kChainDistanceShift;
         std::memcpy(image.body.data() + headInBody, &chainWord, 4);
         return join(image);
       },
       compiler::kIOExceptionClass, 0},
      {"label beyond the label table",
       [&] {
         ImageBytes image = parts;
         // The directory's label count (after page count, runs and segments) shrinks to 0.
         compiler::WordReader d(image.directory);
         d.next();
         const uint32_t runs = d.next();
         size_t at = 8 + 4 * runs;
         const uint32_t segments = compiler::wordAt(image.directory.data() + at);
         at += 4 + 8 * segments;
         const uint32_t labels = compiler::wordAt(image.directory.data() + at);
         compiler::storeWordAt(image.directory.data() + at, 0);
         image.directory.erase(image.directory.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               image.directory.begin() + static_cast<std::ptrdiff_t>(at + 4 + 4 * labels));
         return join(image);
       },
       compiler::kIOExceptionClass, 0},
  };
  const uint32_t owned = CodeMemory::ownedBlockCount();
  for (const Case& c : cases) {
    test_support::writeFile(device.path() + text(kDamagedPath), c.damage());
    auto failure = SuiteCompiler::loadImage(environment, kDamagedPath);
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->errorClass, c.errorClass) << c.what << ": " << describe(failure);
    EXPECT_EQ(failure->code, c.code) << c.what;
    EXPECT_EQ(CodeMemory::ownedBlockCount(), owned) << c.what;
    EXPECT_EQ(installed.codeMemory, 0u) << c.what;
    EXPECT_EQ(installed.images, 0) << c.what;
    EXPECT_EQ(loadedClass("img/Calc"), 0u) << c.what;
  }
  // No file, or a directory, is a missing image.
  ::mkdir((device.path() + "/dir.obj").c_str(), 0755);
  for (std::u16string_view path : {u"/none.obj", u"/dir.obj"}) {
    auto failure = SuiteCompiler::loadImage(environment, path);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->errorClass, compiler::kSuiteCompileExceptionClass);
    EXPECT_EQ(failure->code, compiler::kImageMissing);
  }
  // Taken apart and put together again unchanged, the image loads.
  test_support::writeFile(device.path() + text(kDamagedPath), join(parts));
  EXPECT_FALSE(SuiteCompiler::loadImage(environment, kDamagedPath));
}

// A launch loads the image when it can and otherwise compiles it again: an image of another
// build is refused with code 3 and a file that is no image like a missing one (2), and each
// is rebuilt and loaded; a load never reports success for a file it did not load.
TEST_F(CompiledImage, ALaunchRebuildsAnImageThatIsMissingForeignOrNoImage) {
  compiler::MemoryJar jar = suiteJar();
  ASSERT_FALSE(compileSuite(jar));
  const std::string good = imageFile();
  auto patched = [&](uint32_t index, uint32_t value) {
    std::string file = good;
    compiler::storeWordAt(reinterpret_cast<uint8_t*>(file.data()) + 4 * index, value);
    return file;
  };
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no file
    int32_t refused;
  };
  const Case cases[] = {
      {"a good image", good, 0},
      {"another build", patched(1, kRomImageId ^ 0x100), compiler::kImageOfAnotherRom},
      {"a bad magic", patched(0, 0xCAFEBABE), compiler::kImageMissing},
      {"no file", std::nullopt, compiler::kImageMissing},
  };
  for (const Case& c : cases) {
    const std::string path = device.path() + text(kDamagedPath);
    ::unlink(path.c_str());
    if (c.file) test_support::writeFile(path, *c.file);
    compiler::MemoryJar launchJar = suiteJar();
    SuiteJar* jars[] = {&launchJar};
    int32_t refused = -1;
    auto failure = SuiteCompiler::loadOrCompile(environment, jars, kDamagedPath, nullptr, &refused);
    ASSERT_FALSE(failure) << c.what << ": " << describe(failure);
    EXPECT_EQ(refused, c.refused) << c.what;
    // The file is now an image of this build, and its classes run.
    EXPECT_EQ(compiler::wordAt(reinterpret_cast<const uint8_t*>(imageFile(kDamagedPath).data()) + 4), kRomImageId)
        << c.what;
    const uint32_t calc = loadedClass("img/Calc");
    ASSERT_NE(calc, 0u) << c.what;
    EXPECT_EQ(call(calc, slotCode(calc, kFirstSlot), {1, 2}), 6u) << c.what;
    CodeContext::release();
  }
}

// The writer's window: where blocks land, runs of pages, segments, and relocations that the
// loader applies across pages and to segments, statics and labels.
TEST_F(CompiledImage, WriterPlacesBlocksAndTheLoaderRelocatesThem) {
  using compiler::kCodeSpace;
  auto output = compiler::DeviceFile::openForWriting(environment.files, kImagePath);
  ASSERT_NE(output, nullptr);
  compiler::FileImageWriter w(*output, compiler::kImageVariant, environment.image);
  const uint32_t statics = w.allocateStatics(0, 8);
  w.beginLink();

  // A block of 8132 bytes leaves 60 in page 0: 100 bytes at least 40 take them, at least 80 do not.
  const uint32_t a = w.allocate(0, 8132);
  EXPECT_EQ(a, kCodeSpace);
  EXPECT_EQ(w.beginCode(0, 100, 40), kCodeSpace + 8132);
  EXPECT_EQ(w.codeLimit(), kCodeSpace + 8192);
  w.endCode(0, kCodeSpace + 8132);
  EXPECT_EQ(w.beginCode(0, 100, 80), kCodeSpace + 8192);
  w.endCode(0, kCodeSpace + 8192 + 32);
  // 20000 bytes span three pages from the next page boundary.
  const uint32_t run = w.allocate(0, 20000);
  EXPECT_EQ(run, kCodeSpace + 2 * 8192);
  EXPECT_TRUE(w.continues(2));
  EXPECT_TRUE(w.continues(3));
  EXPECT_FALSE(w.continues(4));
  EXPECT_EQ(w.pageFill(2), 8192u);
  EXPECT_EQ(w.pageFill(4), 20000u - 2 * 8192);
  const uint32_t c = w.allocate(0, 64);
  // Data of more than a page is a segment at the next 4-aligned data address.
  const uint32_t segment = w.allocateData(0, 8193);
  EXPECT_EQ(segment, compiler::kDataSpace);
  EXPECT_EQ(w.allocateData(0, 9000), compiler::kDataSpace + 8196);
  w.writeBlock(segment, "segment", 8);

  const uint32_t lastPage = run + 2 * 8192;  // page 4 of the run
  w.putImageAddress(a, c, false);                     // page 0 to page 4
  w.putImageAddress(lastPage + 4, c, false);          // the same chain, in page 4
  w.putBranch(a + 4, 0xEB000000 | (((c - (a + 4) - 8) >> 2) & 0xFFFFFF), false);  // BL c
  w.putBranch(lastPage + 8, 0xEA000000 | (((a - (lastPage + 8) - 8) >> 2) & 0xFFFFFF), false);  // B a
  w.putImageAddress(a + 8, segment + 4, false);
  w.putStaticAddress(a + 12, statics + 4);
  const int label = w.storeLabelRef(a + 16, 0);
  w.defineLabel(label, c + 8);
  w.putImageAddress(a + 20, c, false);
  w.putWord(a + 20, 0x1234);  // stored over: the relocation goes
  // A block given up while open loses its relocations.
  const uint32_t open = w.beginCode(0, 64, 64);
  w.putImageAddress(open, c, false);
  w.allocate(0, 16);
  w.finishImage();
  ASSERT_FALSE(w.failed()) << describe(w.failure());
  // The run's last page also holds the blocks placed after it.
  ASSERT_EQ(w.runs().size(), 2u);
  EXPECT_EQ(w.runs()[0], 2u);
  EXPECT_GT(w.runs()[1], 20000u);
  EXPECT_LE(w.runs()[1], 3 * 8192u);
  output->close();

  auto input = compiler::DeviceFile::openForReading(environment.files, kImagePath);
  compiler::ImageLoader loader(environment.image);
  auto failure = loader.load(*input);
  ASSERT_FALSE(failure) << describe(failure);
  auto real = [&](uint32_t image) { return loader.translate(image); };
  EXPECT_EQ(real(run + 8192), real(run) + 8192) << "a run is one block";
  EXPECT_EQ(word(real(a)), real(c));
  EXPECT_EQ(word(real(lastPage + 4)), real(c));
  EXPECT_EQ(branchDestination(real(a + 4)), real(c));
  EXPECT_EQ(word(real(a + 4)) >> 24, 0xEBu);
  EXPECT_EQ(branchDestination(real(lastPage + 8)), real(a));
  EXPECT_EQ(word(real(a + 8)), real(segment) + 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(real(segment)), "segment");
  const uint32_t primitiveArea = word(installed.staticAreas + rom::kArrayElementsOffset);
  EXPECT_EQ(word(real(a + 12)), primitiveArea + rom::kArrayElementsOffset + 4);
  EXPECT_EQ(word(real(a + 16)), real(c + 8));
  EXPECT_EQ(word(real(a + 20)), 0x1234u);
  EXPECT_NE(word(real(open)), real(c));
}

TEST(CallSiteMaps, EverySiteHasItsOwnEntryAndEqualRunsShareThePool) {
  compiler::CallSiteMapBuilder map(compiler::kImagePageSize);
  EXPECT_TRUE(map.addEntry(0x40000010, 8));
  EXPECT_TRUE(map.addEntry(0x40000020, 8));
  EXPECT_TRUE(map.addEntry(0x40000020, 8));  // the same site recorded again
  EXPECT_EQ(map.entryCount(), 2u);
  EXPECT_FALSE(map.addEntry(0x40000020, 4));  // entries ascend
  const uint32_t run[] = {0x7FFFFFFF, 5};
  EXPECT_TRUE(map.addPooled(0x40000030, run, 2));
  EXPECT_TRUE(map.addEntry(0x40000040, 4));
  EXPECT_TRUE(map.addPooled(0x40000050, run, 2));
  EXPECT_EQ(map.entryCount(), 5u);
  EXPECT_EQ(map.poolCount(), 2u);
}

TEST_F(CompiledImage, DirectWriterRefusesABranchOutOfReach) {
  compiler::DirectCodeBlockWriter w(environment.image);
  const uint32_t at = w.beginCode(0, 64, 64);
  w.putBranch(at, 0xEA000000 | ((40u << 20) >> 2), true);  // 40 MB on
  ASSERT_TRUE(w.failed());
  EXPECT_EQ(w.failure()->errorClass, compiler::kCodeMemoryErrorClass);
  EXPECT_EQ(w.failure()->message, compiler::kBranchTooFar);
}

// --- The driver ---

TEST_F(CompiledImage, FailedCompilesLeaveNoImageAndSayWhy) {
  struct Case {
    const char* what;
    std::function<void(compiler::MemoryJar&)> jar;
    std::string_view errorClass;
    std::string message;
    int32_t code;
  };
  const Case cases[] = {
      {"resources only", [](compiler::MemoryJar& j) { j.add("icon.png", std::vector<uint8_t>{1}); },
       compiler::kSuiteCompileExceptionClass, "", compiler::kNoClassesOrCancelled},
      {"unreadable class",
       [](compiler::MemoryJar& j) {
         j.add("img/Helper.class", classBytes("img/Helper"));
         j.add("img/Calc.class", std::nullopt);
       },
       compiler::kErrorClass, "img/Calc not found", 0},
  };
  for (const Case& c : cases) {
    console.clear();
    compiler::MemoryJar jar;
    c.jar(jar);
    auto failure = compileSuite(jar);
    ASSERT_TRUE(failure) << c.what;
    EXPECT_EQ(failure->errorClass, c.errorClass) << c.what << ": " << describe(failure);
    EXPECT_EQ(failure->message, c.message) << c.what;
    EXPECT_EQ(failure->code, c.code) << c.what;
    EXPECT_TRUE(printed(compiler::kCompilationFailed)) << c.what;
    EXPECT_FALSE(deviceFileExists(text(kImagePath))) << c.what;
    EXPECT_EQ(ClassRegistry::global().keyOfName("img/Helper", false), 0u) << c.what;
  }
}

// A class that failed is in the image as one that can never be linked: a negative instance
// size (which the run time answers with NoClassDefFoundError), no vtable and no code; the
// other classes run.
TEST_F(CompiledImage, AClassThatFailedIsInTheImageAsNotLinkable) {
  compiler::MemoryJar jar = suiteJar();
  jar.add("p/Orphan.class", fronttest::bytesOf("p/Orphan"));  // its superclass is missing
  ASSERT_FALSE(compileSuite(jar));
  EXPECT_TRUE(printed("QELM Warning: prepare p.Orphan: class not found: p.Gone"));
  ASSERT_FALSE(SuiteCompiler::loadImage(environment, kImagePath));
  const uint32_t orphan = loadedClass("p/Orphan");
  ASSERT_NE(orphan, 0u);
  const rom::ClassRecord& record = compiler::classRecordAt(orphan);
  EXPECT_LT(static_cast<int32_t>(record.instanceSize), 0);
  EXPECT_EQ(record.vtable, 0u);
  EXPECT_EQ(record.noArgConstructor, 0u);
  EXPECT_EQ(record.staticInitializer, 0u);
  const uint32_t calc = loadedClass("img/Calc");
  ASSERT_NE(calc, 0u);
  EXPECT_EQ(call(calc, slotCode(calc, kFirstSlot), {1, 2}), 6u);
}

// A listener that refuses the first report stops the compile after the first class.
TEST_F(CompiledImage, AListenerThatRefusesProgressStopsTheCompile) {
  struct Refusing : compiler::ProgressListener {
    std::vector<int32_t> reports;
    bool report(int32_t percent) override {
      reports.push_back(percent);
      return false;
    }
  } listener;
  compiler::MemoryJar jar = suiteJar();
  SuiteJar* jars[] = {&jar};
  auto failure = SuiteCompiler::compileToFile(environment, jars, kImagePath, &listener);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorClass, compiler::kSuiteCompileExceptionClass) << describe(failure);
  EXPECT_EQ(failure->code, compiler::kNoClassesOrCancelled);
  EXPECT_TRUE(printed(compiler::kCompilationFailed));
  EXPECT_FALSE(deviceFileExists(text(kImagePath)));
  // One definition was reported (and refused), then the end of the session.
  ASSERT_EQ(listener.reports.size(), 2u);
  EXPECT_EQ(listener.reports.back(), 100);
  EXPECT_EQ(std::count_if(jar.entries().begin(), jar.entries().end(), [](const auto& e) { return e.deleted; }), 1);
}

TEST_F(CompiledImage, AClassOfTheRomIsNotOverriddenButCountsAsHandled) {
  compiler::MemoryJar jar;
  jar.add("java/lang/String.class", std::vector<uint8_t>{0xCA, 0xFE});
  jar.add("img/Helper.class", classBytes("img/Helper"));
  ASSERT_FALSE(compileSuite(jar));
  EXPECT_TRUE(printed("QELM Warning: attempt to override class java/lang/String"));
  EXPECT_TRUE(jar.entries()[0].deleted);
}

// A heap that stays short gets exactly one more attempt, with swapping and its swap file.
TEST_F(CompiledImage, HeapExhaustionIsRetriedOnceWithSwapping) {
  static std::vector<std::string> opened;
  opened.clear();
  environment.files.open = [](const char16_t* path, int32_t length, int32_t flags, int32_t* handle) noexcept {
    opened.push_back(text(std::u16string_view(path, static_cast<size_t>(length))));
    return PosixFiles::open(path, length, flags, handle);
  };
  FakeClass huge;
  huge.init(rom::ClassFlag::kOrdinary, 0x4000000, 0x4000000, FrontRom::instance().classClass.vtable());
  environment.classes.methodDescriptor = huge.address();
  auto quiet = Heap::setThrowHooksForTest({[](HeapError, const char*) noexcept {}, [](uint32_t t) noexcept { return t; }});
  compiler::MemoryJar jar;
  jar.add("img/Helper.class", classBytes("img/Helper"));
  auto failure = compileSuite(jar);
  Heap::setThrowHooksForTest(quiet);

  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorClass, compiler::kOutOfMemoryErrorClass);
  EXPECT_EQ(std::count(console.begin(), console.end(), compiler::kSwappingEnabled), 1);
  // Only the attempt with swapping names the class it could not define.
  EXPECT_EQ(std::count(console.begin(), console.end(), "QELM Warning: Out of memory. Unable to define class 'img.Helper'."), 1);
  EXPECT_TRUE(printed(compiler::kOutOfMemoryWarning));
  EXPECT_TRUE(printed(compiler::kCompilationFailed));
  EXPECT_EQ(std::count(opened.begin(), opened.end(), "/swapfile1.dat"), 1);
  EXPECT_FALSE(deviceFileExists("/swapfile1.dat"));
  EXPECT_FALSE(deviceFileExists(text(kImagePath)));
}

// Compiles whose first attempt runs short of heap: the loader's MethodDescriptors are
// instances of a class too large to allocate until the driver announces the attempt with
// swapping. The file hooks count the opens of the swap file and the bytes written to it.
class SwappingCompile : public CompiledImage {
 protected:
  void SetUp() override {
    CompiledImage::SetUp();
    swapHandle = -1;
    swapBytes = 0;
    swapOpens = 0;
    environment.files.open = [](const char16_t* path, int32_t length, int32_t flags, int32_t* handle) noexcept {
      const int32_t result = PosixFiles::open(path, length, flags, handle);
      if (result == 0 && text(std::u16string_view(path, static_cast<size_t>(length))) == "/swapfile1.dat") {
        swapHandle = *handle;
        swapOpens++;
      }
      return result;
    };
    environment.files.write = [](int32_t handle, const uint8_t* buffer, int32_t count) noexcept {
      const int32_t n = PosixFiles::write(handle, buffer, count);
      if (handle == swapHandle && n > 0) swapBytes += static_cast<uint32_t>(n);
      return n;
    };
    setDescriptorSize(compiler::kMethodDescriptorSize);
    environment.classes.methodDescriptor = descriptors.address();
  }

  static void setDescriptorSize(uint32_t bytes) {
    descriptors.init(rom::ClassFlag::kOrdinary, bytes, bytes, FrontRom::instance().classClass.vtable());
  }

  // Runs a compile whose first attempt finds the heap short.
  std::optional<CompileFailure> shortOnce(const std::function<std::optional<CompileFailure>()>& compile) {
    setDescriptorSize(0x4000000);
    const auto console = environment.console;
    environment.console = [console](const std::string& line) {
      if (line == compiler::kSwappingEnabled) setDescriptorSize(compiler::kMethodDescriptorSize);
      console(line);
    };
    auto quiet = Heap::setThrowHooksForTest({[](HeapError, const char*) noexcept {}, [](uint32_t t) noexcept { return t; }});
    std::optional<CompileFailure> failure = compile();
    Heap::setThrowHooksForTest(quiet);
    environment.console = console;
    return failure;
  }

  // Exactly one retry, with the swap file written and deleted again.
  void expectOneSwappingRetry() {
    EXPECT_EQ(std::count(console.begin(), console.end(), compiler::kSwappingEnabled), 1);
    EXPECT_FALSE(printed(compiler::kCompilationFailed));
    EXPECT_EQ(swapOpens, 1);
    EXPECT_GT(swapBytes, 0u);
    EXPECT_FALSE(deviceFileExists("/swapfile1.dat"));
  }

  static inline FakeClass descriptors;
  static inline int32_t swapHandle = -1;
  static inline uint32_t swapBytes = 0;
  static inline int swapOpens = 0;
};

// The swapping compile makes the same image as compiles that never ran short, and it runs.
TEST_F(SwappingCompile, AShortageRetriedWithSwappingMakesTheSameImage) {
  compiler::MemoryJar plain = suiteJar();
  ASSERT_FALSE(compileSuite(plain, kDamagedPath));
  EXPECT_EQ(swapOpens, 0);
  const std::string expected = imageFile(kDamagedPath);
  // Two compiles that never ran short differ only where a heap address is written (the
  // descriptors' words); the swapping compile may differ from them there and nowhere else.
  compiler::MemoryJar again = suiteJar();
  ASSERT_FALSE(compileSuite(again));
  const ImageBytes plainImage = split(expected);
  const ImageBytes plainAgain = split(imageFile());
  ASSERT_EQ(plainAgain.body.size(), plainImage.body.size());

  compiler::MemoryJar jar = suiteJar();
  auto failure = shortOnce([&] { return compileSuite(jar); });
  ASSERT_FALSE(failure) << describe(failure);
  expectOneSwappingRetry();

  ImageBytes swapped = split(imageFile());
  ImageBytes plainHeader = plainImage;
  for (ImageBytes* image : {&swapped, &plainHeader}) {
    compiler::storeWordAt(image->header.data() + compiler::kDirectoryOffsetPosition, 0);  // compressed size
  }
  EXPECT_EQ(swapped.header, plainHeader.header);
  ASSERT_EQ(swapped.body.size(), plainImage.body.size());
  ASSERT_EQ(swapped.directory.size(), plainImage.directory.size());
  uint32_t differing = 0;
  for (size_t i = 0; i < plainImage.body.size(); i++) {
    if (plainImage.body[i] == plainAgain.body[i]) {
      EXPECT_EQ(swapped.body[i], plainImage.body[i]) << "body byte " << i;
    }
    if (swapped.body[i] != plainImage.body[i]) differing++;
  }
  EXPECT_LT(differing, plainImage.body.size() / 100);

  ASSERT_FALSE(SuiteCompiler::loadImage(environment, kImagePath));
  const uint32_t calc = loadedClass("img/Calc");
  ASSERT_NE(calc, 0u);
  EXPECT_EQ(call(calc, slotCode(calc, kFirstSlot), {1, 2}), 6u);
  const uint32_t other = loadedClass("img/Other");
  EXPECT_TRUE(rom::StringView(call(other, slotCode(other, kFirstSlot), {})).equals(u"abc", 3));
}

// Straight into code memory, the swapping retry commits classes that run.
TEST_F(SwappingCompile, AShortageInACompileIntoMemoryIsRetriedWithSwapping) {
  compiler::MemoryJar jar = suiteJar();
  SuiteJar* jars[] = {&jar};
  auto failure = shortOnce([&] { return SuiteCompiler::compileInMemory(environment, jars, nullptr, 0); });
  ASSERT_FALSE(failure) << describe(failure);
  expectOneSwappingRetry();
  expectCommittedSuiteRuns();
}

TEST_F(CompiledImage, CompiledStraightIntoCodeMemoryTheSuiteRunsAndIsCommitted) {
  compiler::MemoryJar jar = suiteJar();
  SuiteJar* jars[] = {&jar};
  const uint32_t owned = CodeMemory::ownedBlockCount();
  auto failure = SuiteCompiler::compileInMemory(environment, jars, nullptr, 0);
  ASSERT_FALSE(failure) << describe(failure);
  expectCommittedSuiteRuns();
  CodeContext::release();
  EXPECT_EQ(CodeMemory::ownedBlockCount(), owned);
}

// Exhausted code memory fails a compile into memory at once (never retried) and the failed
// session's code goes back.
TEST_F(CompiledImage, ACompileIntoMemoryThatRunsOutGivesItsCodeBack) {
  CodeMemory filler;
  std::vector<uint32_t> blocks(compiler::kMaxOwnedCodeBlocks - CodeMemory::ownedBlockCount() - 6);
  ASSERT_TRUE(filler.allocateBlocks(static_cast<uint32_t>(blocks.size()), blocks.data(), 64));
  const uint32_t owned = CodeMemory::ownedBlockCount();
  compiler::MemoryJar jar = suiteJar();
  SuiteJar* jars[] = {&jar};
  auto failure = SuiteCompiler::compileInMemory(environment, jars, nullptr, 0);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->errorClass, compiler::kCodeMemoryErrorClass) << describe(failure);
  EXPECT_FALSE(printed(compiler::kSwappingEnabled));
  EXPECT_TRUE(printed(compiler::kOutOfMemoryWarning));
  EXPECT_EQ(CodeMemory::ownedBlockCount(), owned);
  EXPECT_EQ(installed.codeMemory, 0u);
  EXPECT_EQ(loadedClass("img/Calc"), 0u);
}

// A load that finds code memory short fails with CodeMemoryError as soon as a block is
// refused, and gives back the blocks it had taken.
TEST_F(CompiledImage, ALoadThatRunsOutOfCodeMemoryGivesItsBlocksBack) {
  compiler::MemoryJar jar = suiteJar();
  ASSERT_FALSE(compileSuite(jar));
  for (uint32_t room : {0u, 1u}) {
    CodeMemory filler;
    std::vector<uint32_t> blocks(compiler::kMaxOwnedCodeBlocks - CodeMemory::ownedBlockCount() - room);
    ASSERT_TRUE(filler.allocateBlocks(static_cast<uint32_t>(blocks.size()), blocks.data(), 64));
    const uint32_t owned = CodeMemory::ownedBlockCount();
    auto failure = SuiteCompiler::loadImage(environment, kImagePath);
    ASSERT_TRUE(failure) << room;
    EXPECT_EQ(failure->errorClass, compiler::kCodeMemoryErrorClass) << room << ": " << describe(failure);
    EXPECT_EQ(CodeMemory::ownedBlockCount(), owned) << room;
    EXPECT_EQ(installed.codeMemory, 0u) << room;
    EXPECT_EQ(installed.images, 0) << room;
    EXPECT_EQ(loadedClass("img/Calc"), 0u) << room;
  }
  // With room again, the same image loads.
  EXPECT_FALSE(SuiteCompiler::loadImage(environment, kImagePath));
}

}  // namespace
}  // namespace imagetest
