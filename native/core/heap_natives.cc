/*
 * Forwards zarn.nopkg.Heap's natives to the kernel heap. Only shrinkArray and collect are wrapped
 * as entry stubs; the leaves are exported as plain functions.
 */
#include "native/core/heap_natives.h"

#include "kernel/heap.h"
#include "kernel/native_call.h"

extern "C" {

uint32_t Heap_shrinkArrayBody(uint32_t array, int32_t newLength) noexcept { return Heap::shrinkArray(array, newLength); }

void Heap_collectBody() noexcept { Heap::collect(); }

void Heap_pinNextAllocation() noexcept { Heap::pinNextAllocation(); }

// The bool is handed to Java as 1 or 0.
int32_t Heap_isImmovable(uint32_t object) noexcept { return Heap::isImmovable(object) ? 1 : 0; }

int32_t Heap_freeBytes() noexcept { return Heap::freeBytes(); }

int32_t Heap_totalBytes() noexcept { return Heap::totalBytes(); }

}  // extern "C"

ZARN_NATIVE_ENTRY(Heap_shrinkArray, Heap_shrinkArrayBody, 0)
ZARN_NATIVE_ENTRY(Heap_collect, Heap_collectBody, 0)
