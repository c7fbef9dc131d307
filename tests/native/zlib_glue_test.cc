/*
 * Tests the native zlib glue end to end: zip_inflate and zip_deflate on native stream records, the
 * InflaterInputStream and DeflaterOutputStream natives working on managed arrays faked in test
 * memory, ManagedArray::holds range checks, and the zlib export table. The helpers Record,
 * inflateAll and Deflater drive the glue in chunks the way a caller would, so every test can
 * round-trip its own output through the inflater. Byte-exact expectations come from Python's zlib
 * with matching parameters, checked by size and by a CRC-32 taken through the export table itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "native/util/managed_array.h"
#include "native/util/zip_glue.h"
#include "native/util/zip_stream_natives.h"
#include "native/util/zlib_exports.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Raw deflate data (window bits -15, level 9) of lineText(), made by Python's zlib.
const Bytes kRawLines = {
    0x85, 0xD6, 0xCD, 0x4D, 0xC4, 0x30, 0x14, 0x85, 0xD1, 0x3D, 0x55, 0xA4, 0x04, 0xFB, 0x3D, 0xFF, 0x96, 0xC3, 0x22,
    0x23, 0x46, 0x8A, 0x06, 0x09, 0xD2, 0xBF, 0x10, 0x05, 0x70, 0x58, 0xDF, 0x55, 0x8E, 0x1C, 0xFB, 0xBB, 0x9E, 0xAF,
    0xF3, 0x28, 0xC7, 0xE7, 0xE3, 0xB8, 0x3F, 0xCE, 0xE3, 0xF9, 0x7A, 0x5C, 0xEF, 0xF7, 0xF9, 0x75, 0xDC, 0xE7, 0xF7,
    0xFD, 0x76, 0xFD, 0x6E, 0x15, 0x5B, 0x60, 0x4B, 0x6C, 0x0D, 0x5B, 0xC7, 0x36, 0xB0, 0x4D, 0x6C, 0x0B, 0xDB, 0xD6,
    0xB7, 0x13, 0x46, 0x32, 0x55, 0x34, 0x55, 0x36, 0x55, 0x38, 0x55, 0x3A, 0x55, 0x3C, 0x55, 0x3E, 0x55, 0x40, 0x55,
    0x42, 0x21, 0xA1, 0xE0, 0xD9, 0x91, 0x50, 0x48, 0x28, 0x24, 0x14, 0x12, 0x0A, 0x09, 0x85, 0x84, 0x42, 0x42, 0x21,
    0xA1, 0x94, 0x50, 0x4A, 0x28, 0xF9, 0x7B, 0x49, 0x28, 0x25, 0x94, 0x12, 0x4A, 0x09, 0xA5, 0x84, 0x52, 0x42, 0x29,
    0xA1, 0x26, 0xA1, 0x26, 0xA1, 0x26, 0xA1, 0xC6, 0x1B, 0x48, 0x42, 0x4D, 0x42, 0x4D, 0x42, 0x4D, 0x42, 0x4D, 0x42,
    0x4D, 0x42, 0x5D, 0x42, 0x5D, 0x42, 0x5D, 0x42, 0x5D, 0x42, 0x9D, 0x97, 0xB4, 0x84, 0xBA, 0x84, 0xBA, 0x84, 0xBA,
    0x84, 0xBA, 0x84, 0x86, 0x84, 0x86, 0x84, 0x86, 0x84, 0x86, 0x84, 0x86, 0x84, 0x06, 0xDF, 0x31, 0x09, 0x0D, 0x09,
    0x0D, 0x09, 0x0D, 0x09, 0x4D, 0x09, 0x4D, 0x09, 0x4D, 0x09, 0x4D, 0x09, 0x4D, 0x09, 0x4D, 0x09, 0x4D, 0x3E, 0xF5,
    0x12, 0x9A, 0x12, 0x9A, 0x12, 0x5A, 0x12, 0x5A, 0x12, 0x5A, 0x12, 0x5A, 0x12, 0x5A, 0x12, 0x5A, 0x12, 0x5A, 0x12,
    0x5A, 0xAC, 0x21, 0x09, 0x2D, 0x09, 0x6D, 0x09, 0x6D, 0x09, 0x6D, 0x09, 0x6D, 0x09, 0x6D, 0x09, 0x6D, 0x09, 0x6D,
    0x09, 0x6D, 0x09, 0x6D, 0x06, 0xA3, 0x8B, 0x91, 0xC9, 0x58, 0xD8, 0x8C, 0x85, 0xD1, 0x58, 0x58, 0x8D, 0x85, 0xD9,
    0x58, 0xD8, 0x8D, 0x85, 0xE1, 0x58, 0x58, 0x8E, 0x85, 0xE9, 0x58, 0x68, 0xF5, 0x4F, 0x5E, 0xD3, 0xCA, 0x81, 0xED,
    0xC2, 0x76, 0x62, 0xBB, 0xB1, 0x1D, 0xD9, 0xAE, 0x6C, 0x67, 0xF6, 0x5F, 0x9D, 0xFD, 0x03,
};

// zlib-wrapped data (Python's zlib.compress) of kWrappedText.
const char kWrappedText[] = "zlib-wrapped data for the image decoder";
const Bytes kWrapped = {
    0x78, 0x9C, 0xAB, 0xCA, 0xC9, 0x4C, 0xD2, 0x2D, 0x2F, 0x4A, 0x2C, 0x28, 0x48, 0x4D, 0x51, 0x48,
    0x49, 0x2C, 0x49, 0x54, 0x48, 0xCB, 0x2F, 0x52, 0x28, 0xC9, 0x48, 0x55, 0xC8, 0xCC, 0x4D, 0x4C,
    0x4F, 0x55, 0x48, 0x49, 0x4D, 0xCE, 0x4F, 0x49, 0x2D, 0x02, 0x00, 0x22, 0xF4, 0x0E, 0x6D,
};

// A stored block (Python's zlib at level 0) holding FF 00 FF FE.
const Bytes kStoredBytes = {0x01, 0x04, 0x00, 0xFB, 0xFF, 0xFF, 0x00, 0xFF, 0xFE};

std::string lineText() {
  std::string text;
  // 120 numbered lines give a few kilobytes of highly repetitive text, so deflate output is small
  // and the 1000-byte split used later falls mid-stream.
  for (int i = 0; i < 120; ++i) text += "line " + std::to_string(i) + " of the inflater test\n";
  return text;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A stream record from the native heap, ended and freed at the end of the scope.
class Record {
 public:
  // The record memory comes from malloc and is not zeroed; only a successful start makes it a live
  // stream.
  explicit Record(bool deflating) : deflating_(deflating) {
    record_ = static_cast<z_stream_s*>(std::malloc(kZipStreamRecordSize));
  }
  // started_ guards the end call, so a record whose init failed, or that was never started, is
  // only freed.
  ~Record() {
    if (started_) deflating_ ? zip_deflateEnd(record_) : zip_inflateEnd(record_);
    std::free(record_);
  }
  // started_ takes the outcome of init, where 0 means success, so the destructor knows whether to
  // end the stream.
  bool startInflating(int32_t mode) { return started_ = zip_inflateInit(record_, mode) == 0; }
  bool startDeflating() { return started_ = zip_deflateInit(record_, kZipDeflateLevel) == 0; }
  z_stream_s* get() { return record_; }

 private:
  z_stream_s* record_;
  bool deflating_;
  bool started_ = false;
};

struct Inflated {
  // Every code outside these three stops the loop in inflateAll as well; -2 is returned only when
  // init itself fails.
  int32_t result;  // 1 ended, 0 waiting for input, -1 refused
  Bytes data;
};

// Inflates the input handed over inChunk bytes at a time into outChunk-byte buffers.
Inflated inflateAll(int32_t mode, const Bytes& in, size_t inChunk, size_t outChunk) {
  Record record(false);
  // -2 can never come from zip_inflate, so an init failure stays distinguishable from a refused
  // stream.
  if (!record.startInflating(mode)) return {-2, {}};
  Inflated answer{0, {}};
  Bytes buffer(outChunk);
  size_t position = 0;
  // The step cap keeps a glue bug that never reports an end from hanging the test.
  for (int steps = 0; steps < 100000; ++steps) {
    // Input is handed out in windows of at most inChunk bytes from the current position, so a
    // 1-byte chunk forces one call per input byte.
    const size_t end = std::min(in.size(), position + inChunk);
    int32_t consumed = -1;
    int32_t produced = -1;
    answer.result = zip_inflate(record.get(), in.data() + position, static_cast<int32_t>(end - position),
                                buffer.data(), static_cast<int32_t>(outChunk), &consumed, &produced);
    answer.data.insert(answer.data.end(), buffer.begin(), buffer.begin() + produced);
    position += static_cast<size_t>(consumed);
    // Stops on end or refusal, or when all input has been offered and a call made no progress: the
    // stream is waiting for more. For empty input the first call consumes and produces 0 with end
    // 0 equal to the size, so the loop ends with result 0.
    if (answer.result != 0 || (consumed == 0 && produced == 0 && end == in.size())) break;
  }
  return answer;
}

TEST(ZlibGlue, InflatesRawAndWrappedDataInAnyPieces) {
  struct Case {
    const char* name;
    int32_t mode;
    Bytes compressed;
    Bytes expected;
  };
  const Case cases[] = {
      {"raw", kZipRawInflate, kRawLines, bytesOf(lineText())},
      {"wrapped", kZipWrappedInflate, kWrapped, bytesOf(kWrappedText)},
      {"stored", kZipRawInflate, kStoredBytes, {0xFF, 0x00, 0xFF, 0xFE}},
      {"empty", kZipRawInflate, {0x03, 0x00}, {}},
  };
  struct Pieces {
    size_t in;
    size_t out;
  };
  // Each case is tried with everything at once, one byte in and out per call, small input windows,
  // and a 3-byte output buffer that splits every match copy.
  const Pieces pieces[] = {{1 << 20, 1 << 16}, {1, 1}, {7, 256}, {256, 3}};
  for (const Case& c : cases) {
    for (const Pieces& p : pieces) {
      const Inflated inflated = inflateAll(c.mode, c.compressed, p.in, p.out);
      EXPECT_EQ(inflated.result, 1) << c.name << " in " << p.in << " out " << p.out;
      EXPECT_EQ(inflated.data, c.expected) << c.name << " in " << p.in << " out " << p.out;
    }
  }
}

TEST(ZlibGlue, RefusesCorruptDataAndWaitsOnTruncatedData) {
  Bytes badCheck = kWrapped;
  // The last byte of a zlib-wrapped stream belongs to its trailing Adler-32 checksum, so flipping
  // one bit there leaves the data decodable and the check failing.
  badCheck.back() ^= 0x01;
  // Cutting the stream after 150 bytes leaves no final block, so the inflater should keep waiting
  // (0) instead of refusing.
  const Bytes truncated(kRawLines.begin(), kRawLines.begin() + 150);
  struct Case {
    const char* name;
    int32_t mode;
    Bytes compressed;
    int32_t result;
  };
  const Case cases[] = {
      {"reserved block type", kZipRawInflate, {0x07, 0x00, 0x00}, -1},
      {"stored length check", kZipRawInflate, {0x01, 0x04, 0x00, 0x00, 0x00, 'a'}, -1},
      {"distance before the start", kZipRawInflate, {0x03, 0x02, 0x00}, -1},
      {"wrapped header", kZipWrappedInflate, {0x78, 0x00, 0x03, 0x00}, -1},
      {"wrapped checksum", kZipWrappedInflate, badCheck, -1},
      {"raw read as wrapped", kZipWrappedInflate, kRawLines, -1},
      {"truncated", kZipRawInflate, truncated, 0},
      {"nothing", kZipRawInflate, {}, 0},
  };
  // 64-byte windows make every corrupt case meet its error across more than one call where the
  // input is long enough.
  for (const Case& c : cases) EXPECT_EQ(inflateAll(c.mode, c.compressed, 64, 64).result, c.result) << c.name;

  Record record(false);
  ASSERT_TRUE(record.startInflating(kZipRawInflate));
  uint8_t out[4];
  // A negative input length and a null record are both refused with -1, before any data is read.
  EXPECT_EQ(zip_inflate(record.get(), kRawLines.data(), -1, out, 4, nullptr, nullptr), -1);
  EXPECT_EQ(zip_inflate(nullptr, kRawLines.data(), 1, out, 4, nullptr, nullptr), -1);
  EXPECT_EQ(zip_inflateInit(nullptr, kZipRawInflate), -1);
}

// Deflates the pieces with a 256-byte output buffer, as the managed stream does: a step is
// repeated while it fills the buffer. A flush mode of -1 in a piece's place means no step.
struct Deflater {
  Deflater() : record(true) { started = record.startDeflating(); }

  // Returns the last zip_deflate code: negative on failure, otherwise what the final call
  // reported. If a step writes 300 bytes, the first call fills all 256 bytes and repeats; the
  // second writes 44 with all input used and returns.
  int32_t step(const Bytes& in, int32_t flush) {
    size_t position = 0;
    int32_t result = 0;
    uint8_t buffer[256];
    for (;;) {
      int32_t consumed = -1;
      int32_t produced = -1;
      result = zip_deflate(record.get(), in.data() + position, static_cast<int32_t>(in.size() - position), buffer,
                           sizeof buffer, flush, &consumed, &produced);
      if (result < 0) return result;
      position += static_cast<size_t>(consumed);
      out.insert(out.end(), buffer, buffer + produced);
      // A full buffer may hide pending output even after every input byte is consumed, so only a
      // short write with no input left ends the step.
      if (produced < static_cast<int32_t>(sizeof buffer) && position == in.size()) return result;
    }
  }

  Record record;
  bool started;
  Bytes out;
};

TEST(ZlibGlue, DeflatedDataInflatesToWhatWasWritten) {
  const Bytes text = bytesOf(lineText());
  Deflater deflater;
  ASSERT_TRUE(deflater.started);
  const Bytes first(text.begin(), text.begin() + 1000);
  const Bytes rest(text.begin() + 1000, text.end());
  EXPECT_EQ(deflater.step(first, kZipNoFlush), 0);
  // A full flush makes everything written so far decodable.
  EXPECT_EQ(deflater.step({}, kZipFullFlush), 0);
  Inflated sofar = inflateAll(kZipRawInflate, deflater.out, 1 << 20, 1 << 16);
  // After a full flush but no finish, the inflater decodes the first 1000 bytes and then waits for
  // more, hence 0 and not 1.
  EXPECT_EQ(sofar.result, 0);
  EXPECT_EQ(sofar.data, first);
  // Nothing new to flush, nothing written: steps that have nothing to do.
  EXPECT_EQ(deflater.step({}, kZipFullFlush), 0);
  EXPECT_EQ(deflater.step({}, kZipNoFlush), 0);
  EXPECT_EQ(deflater.step(rest, kZipNoFlush), 0);
  EXPECT_EQ(deflater.step({}, kZipFinish), 1);
  const Inflated all = inflateAll(kZipRawInflate, deflater.out, 1 << 20, 1 << 16);
  EXPECT_EQ(all.result, 1);
  EXPECT_EQ(all.data, text);
  // The repetitive text must shrink below a quarter of its size, so the stream really compressed
  // rather than only storing.
  EXPECT_LT(deflater.out.size(), text.size() / 4);

  Deflater empty;
  // Finishing with no input at all still yields a complete stream that inflates to nothing and
  // reports its end.
  EXPECT_EQ(empty.step({}, kZipFinish), 1);
  const Inflated nothing = inflateAll(kZipRawInflate, empty.out, 16, 16);
  EXPECT_EQ(nothing.result, 1);
  EXPECT_TRUE(nothing.data.empty());
}

TEST(ZlibGlue, DeflatesByteForByteAsZlibWithTheSameParameters) {
  // Sizes and CRC-32s of what Python's zlib.compressobj(3, zlib.DEFLATED, -14, 7) makes of the
  // same input, whole or with a full flush after the first 1000 bytes.
  const Bytes text = bytesOf(lineText());
  const Bytes first(text.begin(), text.begin() + 1000);
  const Bytes rest(text.begin() + 1000, text.end());
  using Crc32Function = unsigned long (*)(unsigned long, const unsigned char*, unsigned);
  const auto crc = [](const Bytes& b) {
    // crc32 is taken from the export table, so this test also relies on that table serving it.
    const auto function = reinterpret_cast<Crc32Function>(zlib_findExport("crc32"));
    return static_cast<uint32_t>(function(0, b.data(), static_cast<unsigned>(b.size())));
  };
  struct Case {
    const char* name;
    Bytes whole;
    bool flushAfterFirst;
    size_t size;
    uint32_t crc;
  };
  const Case cases[] = {
      {"lines", text, false, 299, 0xad189b58u},
      {"70000 zeros", Bytes(70000, 0), false, 323, 0x5faeb9d3u},
      {"lines flushed after 1000 bytes", {}, true, 349, 0x16a5b037u},
  };
  for (const Case& c : cases) {
    Deflater deflater;
    ASSERT_TRUE(deflater.started);
    if (c.flushAfterFirst) {
      EXPECT_EQ(deflater.step(first, kZipNoFlush), 0);
      EXPECT_EQ(deflater.step({}, kZipFullFlush), 0);
      // The flushed prefix alone must match zlib byte for byte before the rest is written.
      EXPECT_EQ(deflater.out.size(), 124u) << c.name;
      EXPECT_EQ(crc(deflater.out), 0x3e607df6u) << c.name;
      EXPECT_EQ(deflater.step(rest, kZipNoFlush), 0);
    } else {
      EXPECT_EQ(deflater.step(c.whole, kZipNoFlush), 0);
    }
    EXPECT_EQ(deflater.step({}, kZipFinish), 1);
    EXPECT_EQ(deflater.out.size(), c.size) << c.name;
    EXPECT_EQ(crc(deflater.out), c.crc) << c.name;
  }
}

TEST(ZlibGlue, DeflatesWithA16KWindow) {
  // 20000 bytes of noise written twice: a 32 KB window would find the repeat, 16 KB cannot.
  Bytes noise(20000);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    // A linear congruential generator with a fixed seed; the cast keeps bits 16 to 23 of each
    // state, giving repeatable noise that deflate cannot shrink.
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  Bytes twice = noise;
  twice.insert(twice.end(), noise.begin(), noise.end());
  Deflater deflater;
  ASSERT_TRUE(deflater.started);
  EXPECT_EQ(deflater.step(twice, kZipNoFlush), 0);
  EXPECT_EQ(deflater.step({}, kZipFinish), 1);
  // The second copy lies 20000 bytes back, beyond a 16384-byte window, so output must stay above
  // 36000 of the 40000 bytes; a 32 KB window would roughly halve it.
  EXPECT_GT(deflater.out.size(), twice.size() * 9 / 10);
  EXPECT_EQ(inflateAll(kZipRawInflate, deflater.out, 4096, 4096).data, twice);
}

TEST(ZlibGlue, EndingAStreamWithoutStateFails) {
  Record record(true);
  // A zeroed record has no internal state, so ending it must fail rather than free anything.
  std::memset(record.get(), 0, kZipStreamRecordSize);
  EXPECT_EQ(zip_deflateEnd(record.get()), -1);
  EXPECT_EQ(zip_deflateEnd(nullptr), -1);
  EXPECT_EQ(zip_inflateEnd(nullptr), -1);
}

// Managed objects laid out in test memory: a byte array and a stream object with its fields.
struct FakeByteArray {
  // Four header words, the length in words[3], then the bytes rounded up to whole words: 11 bytes
  // take 4 + 3 = 7 words.
  explicit FakeByteArray(const Bytes& values) : words(4 + (values.size() + 3) / 4) {
    words[3] = static_cast<uint32_t>(values.size());
    std::copy(values.begin(), values.end(), reinterpret_cast<uint8_t*>(&words[4]));
  }
  // The natives take array and object references as 32-bit addresses, so the pointer is passed in
  // that form.
  uint32_t address() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words.data())); }
  Bytes bytes(size_t offset, size_t count) const {
    const auto* start = reinterpret_cast<const uint8_t*>(&words[4]) + offset;
    return Bytes(start, start + count);
  }
  std::vector<uint32_t> words;
};

struct FakeStream {
  uint32_t address() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(words)); }
  // Reads the int field the natives wrote at the given layout offset of this object.
  int32_t field(uint32_t offset) { return intFieldAt(address(), offset); }
  uint32_t words[20] = {};
};

TEST(ZipStreamNatives, InflaterNativesStepThroughArrays) {
  FakeStream stream;
  const int32_t handle = InflaterInputStream_inflateInit();
  ASSERT_NE(handle, 0);
  // Two leading pad bytes make the natives honour the input offset instead of reading from index
  // 0.
  Bytes padded = {0xAA, 0xBB};
  padded.insert(padded.end(), kStoredBytes.begin(), kStoredBytes.end());
  FakeByteArray in(padded);
  FakeByteArray out(Bytes(8, 0));
  // Two output bytes at a time from out[3].
  EXPECT_EQ(InflaterInputStream_inflate(stream.address(), handle, in.address(), 2, 9, out.address(), 3, 2), 0);
  EXPECT_EQ(stream.field(InflaterLayout::kProduced), 2);
  const int32_t used = stream.field(InflaterLayout::kConsumed);
  EXPECT_EQ(out.bytes(3, 2), (Bytes{0xFF, 0x00}));
  // Resuming after the consumed input with 3 bytes of room at out[5], only 2 bytes remain, so the
  // stream ends (1) with 2 produced.
  EXPECT_EQ(InflaterInputStream_inflate(stream.address(), handle, in.address(), 2 + used, 9 - used, out.address(), 5,
                                        3),
            1);
  EXPECT_EQ(stream.field(InflaterLayout::kProduced), 2);
  EXPECT_EQ(out.bytes(5, 2), (Bytes{0xFF, 0xFE}));

  // Ranges outside the arrays and released handles do nothing.
  struct Case {
    const char* name;
    int32_t handle;
    int32_t inOffset, inLength, outOffset, outLength;
  };
  const Case cases[] = {
      {"released", 0, 0, 1, 0, 1},        {"input past the end", handle, 5, 9, 0, 1},
      {"negative offset", handle, -1, 1, 0, 1}, {"output past the end", handle, 0, 1, 7, 2},
      {"negative length", handle, 0, 1, 0, -1}, {"offset overflow", handle, 0x7FFFFFFF, 2, 0, 1},
  };
  for (const Case& c : cases) {
    // words[14] is set to a nonzero marker before each call; after the refusal kConsumed must read
    // back as 0.
    stream.words[14] = 99;
    EXPECT_EQ(InflaterInputStream_inflate(stream.address(), c.handle, in.address(), c.inOffset, c.inLength,
                                          out.address(), c.outOffset, c.outLength),
              -1)
        << c.name;
    EXPECT_EQ(stream.field(InflaterLayout::kConsumed), 0) << c.name;
  }
  InflaterInputStream_inflateEnd(handle);

  // The finalizer releases the record the object still holds.
  intFieldAt(stream.address(), InflaterLayout::kZstream) = InflaterInputStream_inflateInit();
  InflaterInputStream_finalize(stream.address());
  intFieldAt(stream.address(), InflaterLayout::kZstream) = 0;
  InflaterInputStream_finalize(stream.address());
}

TEST(ZipStreamNatives, DeflaterNativesWriteRawDeflateData) {
  FakeStream stream;
  const int32_t handle = DeflaterOutputStream_deflateInit();
  ASSERT_NE(handle, 0);
  FakeByteArray in(bytesOf("xxhello hello hello"));
  FakeByteArray out(Bytes(64, 0));
  // Input starts past the two x bytes, so the 17 bytes of repeated words are deflated and all must
  // be consumed.
  EXPECT_EQ(DeflaterOutputStream_deflate(stream.address(), handle, in.address(), 2, 17, out.address(), 0, 64,
                                         kZipNoFlush),
            0);
  EXPECT_EQ(stream.field(DeflaterLayout::kConsumed), 17);
  const int32_t first = stream.field(DeflaterLayout::kProduced);
  // Finishing needs no input, so a zero array address with zero length is accepted; output
  // continues right after the first call's bytes.
  EXPECT_EQ(DeflaterOutputStream_deflate(stream.address(), handle, 0, 0, 0, out.address(), first, 64 - first,
                                         kZipFinish),
            1);
  const int32_t total = first + stream.field(DeflaterLayout::kProduced);
  EXPECT_EQ(inflateAll(kZipRawInflate, out.bytes(0, static_cast<size_t>(total)), 64, 64).data,
            bytesOf("hello hello hello"));
  // A zero handle is refused even with valid output space.
  EXPECT_EQ(DeflaterOutputStream_deflate(stream.address(), 0, 0, 0, 0, out.address(), 0, 64, kZipFinish), -1);
  DeflaterOutputStream_deflateEnd(handle);

  intFieldAt(stream.address(), DeflaterLayout::kZstream) = DeflaterOutputStream_deflateInit();
  DeflaterOutputStream_finalize(stream.address());
}

TEST(ZipStreamNatives, ArrayRangesInsideAndOutside) {
  // The check behind the natives' array arguments (and the checksum's IndexOutOfBoundsException).
  FakeByteArray digits(bytesOf("xx123456789"));
  struct Case {
    int32_t offset, length;
    bool inside;
  };
  // The array holds 11 bytes: an empty range at offset 11 is inside, one at 12 is not, and offset
  // plus length that overflows int32 counts as outside.
  const Case cases[] = {{0, 11, true},  {11, 0, true},          {-1, 1, false},         {0, -1, false},
                        {1, 11, false}, {12, 0, false},         {0x7FFFFFFF, 1, false}, {2, 0x7FFFFFFF, false},
                        {INT32_MIN, 0x7FFFFFFF, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(ManagedArray::holds(digits.address(), c.offset, c.length), c.inside) << c.offset << " " << c.length;
  }
  // A zero array address holds no range, even an empty one.
  EXPECT_FALSE(ManagedArray::holds(0, 0, 0));
}

TEST(ZlibExports, TheTableNamesTheZlibEntryPointsAndServesCrc32Itself) {
  for (int32_t i = 1; i < kZlibExportCount; ++i) {
    // Names must be in strictly ascending strcmp order, which also rules out duplicates.
    EXPECT_LT(std::strcmp(zlib_exports[i - 1].name, zlib_exports[i].name), 0) << zlib_exports[i].name;
  }
  EXPECT_STREQ(zlib_exports[0].name, "adler32");
  EXPECT_STREQ(zlib_exports[kZlibExportCount - 1].name, "zlibVersion");
  for (const ZlibExport& e : zlib_exports) EXPECT_EQ(zlib_findExport(e.name), e.entry) << e.name;
  EXPECT_EQ(zlib_findExport("gzopen"), nullptr);
  EXPECT_EQ(zlib_findExport(nullptr), nullptr);

  using Crc32 = unsigned long (*)(unsigned long, const unsigned char*, unsigned);
  const auto crc32 = reinterpret_cast<Crc32>(zlib_findExport("crc32"));
  const auto* digits = reinterpret_cast<const unsigned char*>("123456789");
  EXPECT_EQ(crc32(0, nullptr, 0), 0u);
  EXPECT_EQ(crc32(0, digits, 9), 0xCBF43926u);
  EXPECT_EQ(crc32(crc32(0, digits, 4), digits + 4, 5), 0xCBF43926u);

  using Version = const char* (*)();
  // Only the major version digit is checked, so any 1.x zlib passes.
  EXPECT_EQ(reinterpret_cast<Version>(zlib_findExport("zlibVersion"))()[0], '1');
}

}  // namespace
