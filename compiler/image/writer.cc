/*
 * Stores a writer's label values in a table grown on demand, and keeps only the first failure
 * reported.
 */
#include "compiler/image/writer.h"

namespace compiler {

Writer::Writer() noexcept = default;
Writer::~Writer() = default;

int Writer::newLabel() noexcept { return nextLabel_++; }

void Writer::defineLabel(int label, uint32_t value) {
  if (label <= 0) return;
  const size_t index = static_cast<size_t>(label);
  // Growing to four times the index leaves room ahead: defining label 5 first gives 20 slots.
  if (index >= labels_.size()) labels_.resize(4 * index, 0);
  labels_[index] = value;
  // Keeps newLabel from handing out a label that is already defined.
  if (label >= nextLabel_) nextLabel_ = label + 1;
}

uint32_t Writer::labelValue(int label) const noexcept {
  const size_t index = static_cast<size_t>(label);
  return label > 0 && index < labels_.size() ? labels_[index] : 0;
}

void Writer::fail(CompileFailure failure) noexcept {
  if (!failure_) failure_ = std::move(failure);
}

}  // namespace compiler
