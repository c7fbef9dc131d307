/*
 * Keeps the list of all references in one word, gHead. The native that links new references and
 * the collector both use it; the collector reaches it through visitRoots or
 * ReferenceList_headSlot.
 */
#include "native/core/reference_natives.h"

#include "kernel/native_call.h"
#include "kernel/native_interface.h"
#include "native/core/kni_throw_codes.h"

namespace {

uint32_t gHead = 0;

ReferenceObject& referenceAt(uint32_t address) {
  return *reinterpret_cast<ReferenceObject*>(static_cast<uintptr_t>(address));
}

}  // namespace

uint32_t& ReferenceList::head() noexcept { return gHead; }

void ReferenceList::reset() noexcept { gHead = 0; }

void ReferenceList::visitRoots(RootVisitor visit, void* context) noexcept { visit(&gHead, context); }

// The collector's view of the list (kernel/collector_roots.h).
extern "C" uint32_t* ReferenceList_headSlot() noexcept { return &gHead; }

extern "C" void Reference_initReferentBody(uint32_t reference, uint32_t referent) noexcept {
  if (reference == 0) {
    ZarnKNI_ThrowByCode(KniThrowCode::kNullPointerException);
    return;
  }
  ReferenceObject& r = referenceAt(reference);
  r.referent = referent;
  // next must take the old head before gHead changes, or every older reference would drop off the
  // list.
  r.next = gHead;
  gHead = reference;
}

ZARN_NATIVE_ENTRY(Reference_initReferent, Reference_initReferentBody, 0)
