#pragma once

// The files behind compiled images: a device file read and written with a position, and the
// raw DEFLATE streams (no zlib header) that hold an image's body. Device files go through a
// file back end given as a table of its operations: in the runtime the back end of
// native/storage (file_open and its siblings, same signatures), so that paths and the storage
// cap are those of every other file of the suite.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/image/compile_failure.h"

typedef struct z_stream_s z_stream;

namespace compiler {

struct FileOperations {
  int32_t (*open)(const char16_t* path, int32_t length, int32_t flags, int32_t* handle) noexcept;
  int32_t (*read)(int32_t handle, uint8_t* buffer, int32_t count) noexcept;  // -3 at the end
  int32_t (*write)(int32_t handle, const uint8_t* buffer, int32_t count) noexcept;
  int32_t (*close)(int32_t handle) noexcept;
  int32_t (*seek)(int32_t handle, int32_t position) noexcept;
  int32_t (*truncate)(int32_t handle, int32_t length) noexcept;
  int32_t (*size)(const char16_t* path, int32_t length) noexcept;
  int32_t (*exists)(const char16_t* path, int32_t length) noexcept;  // 1 file, 2 directory
  int32_t (*remove)(const char16_t* path, int32_t length) noexcept;
};

inline constexpr int32_t kFileOpenRead = 1;
inline constexpr int32_t kFileOpenWrite = 2;
inline constexpr int32_t kFileEnd = -3;
inline constexpr int32_t kFileKindFile = 1;

class ImageOutput {
 public:
  virtual ~ImageOutput() = default;
  virtual bool write(const uint8_t* bytes, uint32_t length) noexcept = 0;
  virtual uint32_t position() const noexcept = 0;
  virtual bool seek(uint32_t position) noexcept = 0;
  // Cuts or grows the file; the position stays unless it lay beyond the new end.
  virtual bool setLength(uint32_t length) noexcept = 0;
};

class ImageInput {
 public:
  virtual ~ImageInput() = default;
  virtual uint32_t length() const noexcept = 0;
  virtual bool seek(uint32_t position) noexcept = 0;
  // Up to length bytes: the count read, 0 at the end of the file, -1 on an error.
  virtual int32_t read(uint8_t* bytes, uint32_t length) noexcept = 0;
};

// A file of the device, by its path ('/' separators).
class DeviceFile final : public ImageOutput, public ImageInput {
 public:
  // Opens for writing from the start, creating the file when missing; null on failure.
  static std::unique_ptr<DeviceFile> openForWriting(const FileOperations& files,
                                                    std::u16string_view path) noexcept;
  // Opens an existing regular file for reading; null when the path names none.
  static std::unique_ptr<DeviceFile> openForReading(const FileOperations& files,
                                                    std::u16string_view path) noexcept;
  ~DeviceFile() override;

  bool write(const uint8_t* bytes, uint32_t length) noexcept override;
  uint32_t position() const noexcept override { return position_; }
  bool seek(uint32_t position) noexcept override;
  bool setLength(uint32_t length) noexcept override;
  uint32_t length() const noexcept override { return length_; }
  int32_t read(uint8_t* bytes, uint32_t length) noexcept override;
  bool close() noexcept;

 private:
  DeviceFile(const FileOperations& files, int32_t handle, uint32_t length) noexcept
      : files_(files), handle_(handle), length_(length) {}

  const FileOperations& files_;
  int32_t handle_;
  uint32_t position_ = 0;
  uint32_t length_;
};

// Raw DEFLATE of everything written, onto the raw output at its position. finish ends the
// compressed data; the raw output stays open.
class DeflateOutput {
 public:
  explicit DeflateOutput(ImageOutput& raw) noexcept;
  ~DeflateOutput();
  DeflateOutput(const DeflateOutput&) = delete;
  DeflateOutput& operator=(const DeflateOutput&) = delete;

  bool write(const void* bytes, uint32_t length) noexcept;
  bool finish() noexcept;

 private:
  bool pump(int flush) noexcept;

  ImageOutput& raw_;
  std::unique_ptr<z_stream> stream_;
  std::vector<uint8_t> buffer_;
  bool ok_ = false;
};

// Raw DEFLATE data read from the bytes [start, end) of the input.
class InflateInput {
 public:
  InflateInput(ImageInput& raw, uint32_t start, uint32_t end) noexcept;
  ~InflateInput();
  InflateInput(const InflateInput&) = delete;
  InflateInput& operator=(const InflateInput&) = delete;

  // Exactly length bytes: java/io/EOFException when the data ends first, an IOException
  // when the data is damaged or the file cannot be read.
  std::optional<CompileFailure> readFully(uint8_t* bytes, uint32_t length) noexcept;

 private:
  ImageInput& raw_;
  std::unique_ptr<z_stream> stream_;
  std::vector<uint8_t> buffer_;
  uint32_t next_;
  uint32_t end_;
  bool ok_ = false;
  bool ended_ = false;
};

}  // namespace compiler
