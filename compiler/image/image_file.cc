/*
 * DeviceFile wraps a FileOperations table and keeps its own position and length. DeflateOutput
 * compresses into an ImageOutput through an 8 KB buffer, and InflateInput decompresses the bytes
 * [start, end) of an ImageInput in 8 KB reads. Negative window bits make zlib read and write raw
 * DEFLATE data with no header or checksum.
 */
#include "compiler/image/image_file.h"

#include <zlib.h>

#include <algorithm>


namespace compiler {

namespace {

constexpr uint32_t kBufferBytes = 8192;
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;

int32_t lengthOf(std::u16string_view path) { return static_cast<int32_t>(path.size()); }

}  // namespace

// --- Device files ---

std::unique_ptr<DeviceFile> DeviceFile::openForWriting(const FileOperations& files,
                                                       std::u16string_view path) noexcept {
  int32_t handle = -1;
  if (files.open(path.data(), lengthOf(path), kFileOpenRead | kFileOpenWrite, &handle) != 0) return nullptr;
  // The file is cut to length 0, so no bytes from older content remain past the new data. The
  // handle is closed if truncation fails.
  if (files.truncate(handle, 0) != 0) {
    files.close(handle);
    return nullptr;
  }
  return std::unique_ptr<DeviceFile>(new DeviceFile(files, handle, 0));
}

std::unique_ptr<DeviceFile> DeviceFile::openForReading(const FileOperations& files,
                                                       std::u16string_view path) noexcept {
  // Only a regular file is accepted. Its size is taken by path, before the file is opened.
  if (files.exists(path.data(), lengthOf(path)) != kFileKindFile) return nullptr;
  const int32_t size = files.size(path.data(), lengthOf(path));
  int32_t handle = -1;
  if (size < 0 || files.open(path.data(), lengthOf(path), kFileOpenRead, &handle) != 0) return nullptr;
  return std::unique_ptr<DeviceFile>(new DeviceFile(files, handle, static_cast<uint32_t>(size)));
}

DeviceFile::~DeviceFile() { close(); }

bool DeviceFile::close() noexcept {
  // Closing twice returns true and does not call the back end again.
  if (handle_ < 0) return true;
  const bool ok = files_.close(handle_) == 0;
  handle_ = -1;
  return ok;
}

bool DeviceFile::write(const uint8_t* bytes, uint32_t length) noexcept {
  if (handle_ < 0) return false;
  if (length == 0) return true;
  // A short write counts as a failure and leaves the position unchanged.
  if (files_.write(handle_, bytes, static_cast<int32_t>(length)) != static_cast<int32_t>(length)) return false;
  position_ += length;
  if (position_ > length_) length_ = position_;
  return true;
}

bool DeviceFile::seek(uint32_t position) noexcept {
  if (handle_ < 0 || files_.seek(handle_, static_cast<int32_t>(position)) != 0) return false;
  position_ = position;
  // Seeking past the end counts as growing the file's length.
  if (position_ > length_) length_ = position_;
  return true;
}

bool DeviceFile::setLength(uint32_t length) noexcept {
  if (handle_ < 0 || files_.truncate(handle_, static_cast<int32_t>(length)) != 0) return false;
  length_ = length;
  if (position_ > length) position_ = length;
  return true;
}

int32_t DeviceFile::read(uint8_t* bytes, uint32_t length) noexcept {
  if (handle_ < 0) return -1;
  if (length == 0) return 0;
  const int32_t n = files_.read(handle_, bytes, static_cast<int32_t>(length));
  // The back end's end marker becomes 0, as ImageInput::read promises.
  if (n == kFileEnd) return 0;
  if (n < 0) return -1;
  position_ += static_cast<uint32_t>(n);
  return n;
}

// --- Deflate ---

DeflateOutput::DeflateOutput(ImageOutput& raw) noexcept
    : raw_(raw), stream_(std::make_unique<z_stream>()), buffer_(kBufferBytes) {
  *stream_ = z_stream{};
  // Window bits of -15 mean raw DEFLATE with a 32 KB window.
  ok_ = deflateInit2(stream_.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits,
                     kMemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

DeflateOutput::~DeflateOutput() {
  if (stream_) deflateEnd(stream_.get());
}

bool DeflateOutput::pump(int flush) noexcept {
  // Each round hands deflate an empty buffer and writes out whatever it produced. Without a
  // finish, the loop continues only while the buffer was filled, since more output may be waiting.
  // With Z_FINISH it loops until Z_STREAM_END.
  do {
    stream_->next_out = buffer_.data();
    stream_->avail_out = static_cast<uInt>(buffer_.size());
    const int result = deflate(stream_.get(), flush);
    if (result == Z_STREAM_ERROR) return ok_ = false;
    const uint32_t produced = static_cast<uint32_t>(buffer_.size() - stream_->avail_out);
    if (!raw_.write(buffer_.data(), produced)) return ok_ = false;
    if (flush == Z_FINISH && result == Z_STREAM_END) return true;
  } while (stream_->avail_out == 0 || (flush == Z_FINISH));
  return true;
}

bool DeflateOutput::write(const void* bytes, uint32_t length) noexcept {
  if (!ok_) return false;
  stream_->next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
  stream_->avail_in = length;
  while (ok_ && stream_->avail_in != 0) pump(Z_NO_FLUSH);
  return ok_;
}

bool DeflateOutput::finish() noexcept {
  if (!ok_) return false;
  // Finishing supplies no more input and flushes what deflate still holds.
  stream_->next_in = nullptr;
  stream_->avail_in = 0;
  return pump(Z_FINISH) && ok_;
}

// --- Inflate ---

InflateInput::InflateInput(ImageInput& raw, uint32_t start, uint32_t end) noexcept
    : raw_(raw), stream_(std::make_unique<z_stream>()), buffer_(kBufferBytes), next_(start), end_(end) {
  *stream_ = z_stream{};
  ok_ = inflateInit2(stream_.get(), kRawDeflateWindowBits) == Z_OK;
}

InflateInput::~InflateInput() {
  if (stream_) inflateEnd(stream_.get());
}

std::optional<CompileFailure> InflateInput::readFully(uint8_t* bytes, uint32_t length) noexcept {
  if (!ok_) return CompileFailure::corrupt();
  stream_->next_out = bytes;
  stream_->avail_out = length;
  // The loop refills input from the file whenever zlib has used it all. Z_BUF_ERROR is not fatal;
  // it only means zlib needs more input or room.
  while (stream_->avail_out != 0) {
    if (ended_) return CompileFailure::endOfFile();
    if (stream_->avail_in == 0) {
      if (next_ >= end_) return CompileFailure::endOfFile();
      // Each read takes at most one buffer and never passes end: with next_ at 100 and end_ at
      // 5000, it asks for 4900 bytes.
      const uint32_t want = std::min<uint32_t>(static_cast<uint32_t>(buffer_.size()), end_ - next_);
      // Seeking before every read keeps reads at next_, even if the input's position moved between
      // calls.
      if (!raw_.seek(next_)) return CompileFailure::io("");
      const int32_t n = raw_.read(buffer_.data(), want);
      if (n < 0) return CompileFailure::io("");
      if (n == 0) return CompileFailure::endOfFile();
      next_ += static_cast<uint32_t>(n);
      stream_->next_in = buffer_.data();
      stream_->avail_in = static_cast<uInt>(n);
    }
    const int result = inflate(stream_.get(), Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      // After the stream's end, any further bytes asked for give endOfFile.
      ended_ = true;
    } else if (result != Z_OK && result != Z_BUF_ERROR) {
      ok_ = false;
      return CompileFailure::corrupt();
    }
  }
  return std::nullopt;
}

}  // namespace compiler
