/*
 * Declares LinkerResolver, the Resolver that answers the compiler's resolution, signature and
 * error questions for a compile session through that session's ClassLinker. The linker is held by
 * reference and not owned, so it must outlive the resolver.
 */
#pragma once

#include "compiler/codegen/resolver.h"
#include "compiler/loader/class_linker.h"

namespace compiler {

// The compiler's questions answered by the compile session's ClassLinker.
class LinkerResolver final : public Resolver {
 public:
  // Keeps only the reference; nothing is resolved at construction.
  explicit LinkerResolver(ClassLinker& linker) noexcept : linker_(linker) {}

  Resolution resolveClass(ClassData& data, uint32_t index) override;
  Resolution resolveArrayClass(ClassData& data, uint32_t index) override;
  uint32_t primitiveArrayClass(uint32_t typeCode) override;
  Resolution resolveMethod(ClassData& data, uint32_t index, uint32_t invokeKind) override;
  Resolution resolveField(ClassData& data, uint32_t index, uint32_t staticFlag) override;
  Resolution staticInitialiserOf(uint32_t classRecord) override;
  void readSignature(uint16_t signature, std::vector<uint32_t>& parameters,
                     uint32_t& result) override;
  uint32_t errorStubFor(const LinkError& error) override;
  LinkError incompatibleClassChange(uint32_t classRecord) override;
  void setErrorContext(uint32_t classRecord, uint32_t method) override;
  uint32_t newInstanceVariant(uint32_t method) override;
  Intrinsic intrinsicOf(uint32_t method) override;

 private:
  // The name of a class record, taken from the name of its class key.
  std::string classNameOf(uint32_t classRecord);

  ClassLinker& linker_;
};

}  // namespace compiler
