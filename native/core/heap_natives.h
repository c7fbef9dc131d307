#pragma once

// Natives of zarn.nopkg.Heap over the kernel's heap (kernel/heap.h). Heap.newObject is the
// kernel's own allocation entry Heap_newObject, which compiled code also calls for `new`.

#include <cstdint>

extern "C" {

// Entry stubs over the bodies below: these can allocate, collect or throw.
void Heap_shrinkArray() noexcept;
void Heap_collect() noexcept;

uint32_t Heap_shrinkArrayBody(uint32_t array, int32_t newLength) noexcept;
void Heap_collectBody() noexcept;

// Leaves that neither allocate nor throw: plain functions.
void Heap_pinNextAllocation() noexcept;
int32_t Heap_isImmovable(uint32_t object) noexcept;  // 0 for null
int32_t Heap_freeBytes() noexcept;
int32_t Heap_totalBytes() noexcept;

}  // extern "C"
