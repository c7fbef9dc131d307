#pragma once

// The native of java/lang/ref/Reference and the list of every reference it links.
//
// A reference is pushed at the head of the list when it is constructed; the list runs through
// the references' next fields, newest first. The collector detaches the list while it marks and
// keeps the references whose referents survive (a weak referent is cleared when nothing else
// keeps it), so between collections the list keeps every listed reference alive: its head is a
// root.

#include <cstddef>
#include <cstdint>

#include "romimage/layout/object_header.h"

// A java/lang/ref/Reference object: the fields of java/lang/ref/Reference.java in declaration
// order. Only referent and next are reference fields; the last two words belong to the
// collector during a collection and are never traced.
struct ReferenceObject {
  zarn::romimage::ObjectHeader header;
  uint32_t referent;
  uint32_t next;            // the next (older) reference of the list
  uint32_t savedReferent;
  uint32_t workLink;
};
static_assert(offsetof(ReferenceObject, referent) == 12);
static_assert(offsetof(ReferenceObject, next) == 16);
static_assert(sizeof(ReferenceObject) == 28);

class ReferenceList {
 public:
  // The newest reference, 0 for an empty list. Runs on the virtual-machine thread only.
  static uint32_t& head() noexcept;
  // Empties the list: the references of a heap that is started again are gone.
  static void reset() noexcept;

  // For the collector: the head, as a slot the compactor may update.
  using RootVisitor = void (*)(uint32_t* slot, void* context);
  static void visitRoots(RootVisitor visit, void* context) noexcept;
};

extern "C" {

// Entry stub over the body.
void Reference_initReferent() noexcept;

// referent := the object (null too), then the reference goes to the head of the list. A null
// reference throws NullPointerException.
void Reference_initReferentBody(uint32_t reference, uint32_t referent) noexcept;

}  // extern "C"
