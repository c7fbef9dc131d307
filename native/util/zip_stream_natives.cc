/*
 * Connects the managed streams to zip_glue. Each stream owns one malloc'ed zlib record, whose
 * address travels as an int handle. The init natives allocate and start a record, answering 0 on
 * any failure. The step natives check the managed array ranges and run one zip_inflate or
 * zip_deflate directly on the array elements. They then store consumed and produced in the
 * stream's fields. End and finalize release zlib's state first and then the memory.
 */
#include "native/util/zip_stream_natives.h"

#include <cstdlib>

#include "native/util/managed_array.h"
#include "native/util/zip_glue.h"

namespace {

// The handle goes through uint32_t first, so a negative handle maps back without sign extension:
// handle -2147483648 gives address 0x80000000.
z_stream_s* recordOf(int32_t handle) {
  return reinterpret_cast<z_stream_s*>(static_cast<uintptr_t>(static_cast<uint32_t>(handle)));
}

int32_t handleOf(z_stream_s* record) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record)));
}

// A new record started by init, or 0.
int32_t newRecord(int32_t (*init)(z_stream_s*, int32_t), int32_t argument) {
  // Uninitialized memory is enough, because every init goes through prepare, which sets the fields
  // zlib reads.
  auto* record = static_cast<z_stream_s*>(std::malloc(kZipStreamRecordSize));
  if (record == nullptr) return 0;
  // A record that zlib refused is freed here, so the caller only ever sees 0 and has nothing to
  // release.
  if (init(record, argument) != 0) {
    std::free(record);
    return 0;
  }
  return handleOf(record);
}

// Handle 0 means no record, so ending it does nothing. The end's answer is ignored, because the
// memory is freed either way.
void endInflater(int32_t handle) {
  if (handle == 0) return;
  zip_inflateEnd(recordOf(handle));
  std::free(recordOf(handle));
}

void endDeflater(int32_t handle) {
  if (handle == 0) return;
  zip_deflateEnd(recordOf(handle));
  std::free(recordOf(handle));
}

bool validStep(int32_t handle, uint32_t in, int32_t inOffset, int32_t inLength, uint32_t out, int32_t outOffset,
               int32_t outLength) {
  // No input at all may come as a null array.
  const bool inputOk = (in == 0 && inOffset == 0 && inLength == 0) || ManagedArray::holds(in, inOffset, inLength);
  // Output is always needed as a real array range; only the input may be a null array.
  return handle != 0 && inputOk && ManagedArray::holds(out, outOffset, outLength);
}

// A null input array becomes a null pointer with length 0, which zip_glue's range check accepts.
const uint8_t* inputOf(uint32_t in, int32_t offset) {
  return in == 0 ? nullptr : ManagedArray::elements<const uint8_t>(in) + offset;
}

}  // namespace

extern "C" int32_t InflaterInputStream_inflateInit() noexcept { return newRecord(zip_inflateInit, kZipRawInflate); }

extern "C" int32_t InflaterInputStream_inflate(uint32_t stream, int32_t handle, uint32_t in, int32_t inOffset,
                                               int32_t inLength, uint32_t out, int32_t outOffset,
                                               int32_t outLength) noexcept {
  // Counts start at 0 and the result at -1, so a rejected step still writes both fields and
  // reports that no bytes moved.
  int32_t consumed = 0;
  int32_t produced = 0;
  int32_t result = -1;
  if (validStep(handle, in, inOffset, inLength, out, outOffset, outLength)) {
    result = zip_inflate(recordOf(handle), inputOf(in, inOffset), inLength,
                         ManagedArray::elements<uint8_t>(out) + outOffset, outLength, &consumed, &produced);
  }
  intFieldAt(stream, InflaterLayout::kConsumed) = consumed;
  intFieldAt(stream, InflaterLayout::kProduced) = produced;
  return result;
}

extern "C" void InflaterInputStream_inflateEnd(int32_t handle) noexcept { endInflater(handle); }

// The handle is read from the stream's own field, so finalize releases whatever record the object
// still holds; 0 means there is nothing left.
extern "C" void InflaterInputStream_finalize(uint32_t stream) noexcept {
  endInflater(intFieldAt(stream, InflaterLayout::kZstream));
}

// Raw data at level 3 with zip_deflateInit's 16 KB window.
extern "C" int32_t DeflaterOutputStream_deflateInit() noexcept { return newRecord(zip_deflateInit, kZipDeflateLevel); }

extern "C" int32_t DeflaterOutputStream_deflate(uint32_t stream, int32_t handle, uint32_t in, int32_t inOffset,
                                                int32_t inLength, uint32_t out, int32_t outOffset, int32_t outLength,
                                                int32_t flush) noexcept {
  int32_t consumed = 0;
  int32_t produced = 0;
  int32_t result = -1;
  if (validStep(handle, in, inOffset, inLength, out, outOffset, outLength)) {
    // flush goes to zlib unchanged, so the caller uses zlib's values (kZipNoFlush, kZipFullFlush,
    // kZipFinish).
    result = zip_deflate(recordOf(handle), inputOf(in, inOffset), inLength,
                         ManagedArray::elements<uint8_t>(out) + outOffset, outLength, flush, &consumed, &produced);
  }
  intFieldAt(stream, DeflaterLayout::kConsumed) = consumed;
  intFieldAt(stream, DeflaterLayout::kProduced) = produced;
  return result;
}

extern "C" void DeflaterOutputStream_deflateEnd(int32_t handle) noexcept { endDeflater(handle); }

extern "C" void DeflaterOutputStream_finalize(uint32_t stream) noexcept {
  endDeflater(intFieldAt(stream, DeflaterLayout::kZstream));
}
