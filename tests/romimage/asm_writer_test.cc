/*
 * Checks AsmWriter, which turns sections, labels, data and ImageBlocks into GNU assembler text,
 * and asmSymbolFor, which maps any text to a valid symbol. Addresses are written as a symbol plus
 * an offset. A refused call marks the writer as failed. The last test builds a small image from
 * every builder to check that the text is the same on each run.
 */
#include "romimage/asm_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "romimage/builder/call_site_map_builder.h"
#include "romimage/builder/class_lookup_table_builder.h"
#include "romimage/builder/image_directory_writer.h"
#include "romimage/builder/name_table_builder.h"
#include "romimage/builder/rom_string_builder.h"
#include "romimage/builder/static_initializer_order.h"

namespace zarn::romimage {
namespace {

TEST(AsmWriter, WritesDirectivesWithEscapedStrings) {
  AsmWriter w;
  w.section(".zarn_rom", "ax");
  w.align(4);
  w.global("zarn_romImage");
  w.label("zarn_romImage");
  w.word(0x12345678);
  // An offset is printed after the symbol with its sign, and offset 0 prints the bare symbol.
  w.word(ImageAddress{"zarn_table", 8});
  w.word(ImageAddress{"zarn_table", -4});
  w.word(ImageAddress{"zarn_table", 0});
  // An absolute address is printed as a number in eight hex digits.
  w.word(ImageAddress::absolute(7));
  w.hword(0xbeef);
  w.byte(0x7);
  // The literal is split in two because a hex escape would otherwise take the '1' as another
  // digit. The writer emits the newline and 0x7f as three-digit octal, \012 and \177, so the '1'
  // after them stays its own character; a quote or backslash gets a backslash before it.
  w.ascii("a\"b\\c\n\x7f" "1");
  w.space(3);
  // NoBits gives %nobits, so the space takes no room in the object file.
  w.section(".bss.zarn_statics", "aw", SectionKind::NoBits);
  w.space(16);
  EXPECT_TRUE(w.ok()) << w.error();
  EXPECT_EQ(w.text(),
            "\t.section .zarn_rom,\"ax\",%progbits\n"
            "\t.balign 4\n"
            "\t.global zarn_romImage\n"
            "zarn_romImage:\n"
            "\t.word 0x12345678\n"
            "\t.word zarn_table+8\n"
            "\t.word zarn_table-4\n"
            "\t.word zarn_table\n"
            "\t.word 0x00000007\n"
            "\t.hword 0xbeef\n"
            "\t.byte 0x07\n"
            "\t.ascii \"a\\\"b\\\\c\\012\\1771\"\n"
            "\t.space 3\n"
            "\t.section .bss.zarn_statics,\"aw\",%nobits\n"
            "\t.space 16\n");
}

TEST(AsmWriter, RefusesInvalidNamesAndAlignments) {
  AsmWriter w;
  w.label("9lives");
  w.word(ImageAddress{"two words", 0});
  w.align(3);
  w.section("bad name", "a");
  w.global("");
  EXPECT_FALSE(w.ok());
  EXPECT_NE(w.error().find("9lives"), std::string::npos);
  // After a refused call the writer keeps no text, and the error holds the text of the first bad
  // name.
  EXPECT_EQ(w.text(), "");
}

TEST(AsmWriter, SymbolNamesForAnyTextAreValidAndDistinct) {
  struct Case {
    const char* text;
    const char* symbol;
  };
  // Bytes not allowed in a symbol become an underscore and two hex digits, an underscore is
  // doubled, and a leading digit is escaped too. So "a/b" gives a_2fb while "a_2fb" gives a__2fb,
  // and the two stay distinct.
  const Case cases[] = {
      {"java/lang/String", "java_2flang_2fString"},
      {"a_b", "a__b"},
      {"a_2fb", "a__2fb"},
      {"9x", "_39x"},
      {"Outer$Inner", "Outer_24Inner"},
      {"\xc3\xa9t\xc3\xa9", "_c3_a9t_c3_a9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asmSymbolFor(c.text), c.symbol);
    EXPECT_TRUE(isAsmSymbol(asmSymbolFor(c.text)));
  }
}

TEST(AsmWriter, BlocksMixWordsAddressesBytesAndSymbols) {
  ImageBlock block("blk", 4);
  block.setGlobal(true);
  block.put32(0x11223344);
  block.putAddress(ImageAddress{"other", 4});
  // Sixteen-bit values are written as bytes, low byte first: 0x5566 gives 0x66,0x55.
  block.put16(0x5566);
  // The symbol marks offset 10, after 4 + 4 + 2 bytes. In the text, the byte rows break at that
  // label and again at offset 12.
  block.defineSymbol("blk_tail", block.size(), false);
  block.put8(0x77);
  block.put8(0x88);
  block.put8(0x99);
  AsmWriter w;
  w.block(block);
  EXPECT_EQ(w.text(),
            "\t.balign 4\n"
            "\t.global blk\n"
            "blk:\n"
            "\t.word 0x11223344\n"
            "\t.word other+4\n"
            "\t.byte 0x66,0x55\n"
            "blk_tail:\n"
            "\t.byte 0x77,0x88\n"
            "\t.byte 0x99\n");
}

// A tiny image with one block of every kind the builders write.
std::string tinyImage() {
  AsmWriter w;
  w.section(".zarn_rom", "ax");

  // Each header field is an address into a block written below or into the statics section, and
  // the counts are fixed numbers.
  RomImageHeaderFields fields;
  fields.staticAreaStart = {"zarn_statics", 0};
  fields.staticAreaEnd = {"zarn_statics", 64};
  fields.referenceStaticsEnd = {"zarn_statics", 16};
  fields.codeSectionList = {"zarn_codeSections", 0};
  fields.codeSectionCount = 1;
  fields.internTable = {"zarn_strings_intern", 0};
  fields.codeMapList = {"zarn_codeMaps", 0};
  fields.romObjectCount = 12;
  ImageBlock header = writeRomImageHeader("zarn_romImage", "zarn_romHeader", fields);
  header.setGlobal(true);
  w.block(header);
  // One call-site map covers 0x20 bytes of code starting at zarn_romImage+0x100, with two sites.
  w.block(writeCallSiteMap("zarn_map0", {"zarn_romImage", 0x100}, 0x20, {{0x8, {0, 5}}, {0x10, {4, 40}}}).block);

  NameTableBuilder packages("zarn_packages", kPackageNamesShape);
  packages.intern("java/lang");
  packages.intern("java/util");
  w.block(packages.emit());

  ClassLookupTableBuilder classes("zarn_classes", kRomClassLookupShape);
  classes.add(0x09, 0x101, 0, {"zarn_class_Object", 0});
  w.block(classes.emit());
  w.block(writeStaticInitializerList("zarn_clinits", {{"zarn_String_clinit", 0}}));
  w.block(writeImageDirectory("zarn_imageDirectory", {{{"zarn_classes", 0}, {"zarn_clinits", 0}}}));
  w.block(writeCodeMapList("zarn_codeMaps", {{"zarn_map0", 0}}));
  w.block(writeCodeSectionList("zarn_codeSections", {{{"zarn_romImage", 0}, {"zarn_map0", 0}}}));

  RomStringBuilder strings("zarn_strings");
  strings.add(u"java/lang/String");
  strings.add(u"String");
  strings.add(u"");
  RomIdentityHashes hashes;
  RomStringBlocks stringBlocks = strings.emit({{"zarn_vt_String", 0}, {"zarn_vt_String_array", 0}, 2}, hashes);
  w.block(stringBlocks.strings);
  w.block(stringBlocks.characters);
  w.block(stringBlocks.internTable);

  // The statics go in a NoBits section, 64 bytes long to match staticAreaEnd.
  w.section(".bss.zarn_statics", "aw", SectionKind::NoBits);
  w.align(4);
  w.label("zarn_statics");
  w.space(64);
  EXPECT_TRUE(w.ok()) << w.error();
  return w.text();
}

// The ctest script assembles the image written here and checks its symbols and relocations.
TEST(AsmWriter, SameInputGivesTheSameText) {
  std::string first = tinyImage();
  // A second build from the same input must give the same text byte for byte.
  EXPECT_EQ(tinyImage(), first);
  // When the variable is set, the text is also saved there as tiny_image.s.
  if (const char* dir = std::getenv("ZARN_ROMIMAGE_OUT_DIR")) {
    std::ofstream(std::string(dir) + "/tiny_image.s") << first;
  }
}

}  // namespace
}  // namespace zarn::romimage
