#!/usr/bin/env python3
"""Writes the code-page tables of the native converters as C++ source.

The mappings come from Python's codec tables: iso8859_N for the single-byte sets, gb2312
for GB 2312 (EUC-CN), and big5hkscs (with big5 for the cells it leaves empty) for Big5.
Big5 characters beyond the BMP, which one UTF-16 unit cannot hold, take the private-use
character of their code in the usual user-defined layout (0xFA40 is U+E000). Where the
runtime's Big5 differs from those codecs otherwise, the differences are listed below.

usage: gen_code_page_tables.py <output.cc>
"""

import sys

REPLACEMENT = 0xFFFD

# Single-byte sets held as tables of the bytes 0xA1-0xFF (in this order); the other sets
# decode by rules in code_page.cc.
TABLE_SETS = (2, 3, 4, 6, 7, 10, 13, 14, 16)
# Characters of later editions that the runtime's ISO 8859-7 leaves out.
ISO_8859_7_REMOVED = (0xA4, 0xA5, 0xAA)

# GB 2312: lead bytes 0xA1-0xA9 and 0xB0-0xF7, trail bytes 0xA1-0xFE.
GB2312_LEADS = list(range(0xA1, 0xAA)) + list(range(0xB0, 0xF8))
GB2312_TRAILS = list(range(0xA1, 0xFF))

# Big5: lead bytes 0xA1-0xF9; trail bytes 0x40-0x7E, then 0xA1-0xFE.
BIG5_LEADS = list(range(0xA1, 0xFA))
BIG5_TRAILS = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
# Cells whose character differs from the codec tables (None: no character).
BIG5_DECODE_CHANGES = {
    0xA15A: 0xFF3F, 0xA1FE: 0x2571, 0xA240: 0x2572,
    0xA1C3: None, 0xA1C5: None,
    0xC879: 0xF7E5, 0xF9FE: 0x2593,
}
# Characters whose code differs from the decode table's inverse (None: no code).
BIG5_ENCODE_CHANGES = dict(
    [(0xF820 + k, 0xC8D6 + k) for k in range(28)] + [(0xFFED, 0xF9FE), (0x9F9C, 0x8BF8), (0x2593, None)])

RUN = 32


def decode_pair(code, codec):
    """The one character of a two-byte code, or None."""
    try:
        text = bytes([code >> 8, code & 0xFF]).decode(codec)
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


def single_byte_table(number):
    table = []
    for byte in range(0xA1, 0x100):
        try:
            c = ord(bytes([byte]).decode('iso8859_%d' % number))
        except UnicodeDecodeError:
            c = REPLACEMENT
        if number == 7 and byte in ISO_8859_7_REMOVED:
            c = REPLACEMENT
        table.append(c)
    table.append(0)
    assert len(table) == 96
    return table


def gb2312_decode():
    cells = []
    for lead in GB2312_LEADS:
        for trail in GB2312_TRAILS:
            c = decode_pair(lead << 8 | trail, 'gb2312')
            cells.append((lead << 8 | trail, c))
    return cells


def big5_decode():
    cells = []
    for lead in BIG5_LEADS:
        for trail in BIG5_TRAILS:
            code = lead << 8 | trail
            c = decode_pair(code, 'big5hkscs')
            if c is None:
                c = decode_pair(code, 'big5')
            elif c > 0xFFFF:
                c = private_use_of(code)
            if code in BIG5_DECODE_CHANGES:
                c = BIG5_DECODE_CHANGES[code]
            cells.append((code, c))
    return cells


def private_use_of(code):
    """The private-use character of an extension code in the usual user-defined layout."""
    lead, trail = code >> 8, code & 0xFF
    column = trail - 0x40 if trail < 0x7F else trail - 0xA1 + 63
    if 0xFA <= lead <= 0xFE:
        return 0xE000 + (lead - 0xFA) * 157 + column
    if 0x8E <= lead <= 0xA0:
        return 0xE311 + (lead - 0x8E) * 157 + column
    if 0x81 <= lead <= 0x8D:
        return 0xEEB8 + (lead - 0x81) * 157 + column
    if lead == 0xC6 and trail >= 0xA1 or lead in (0xC7, 0xC8):
        return 0xF6B1 + (lead - 0xC6) * 157 + column - 63
    return None


def big5_encode(decode_cells):
    """The inverse mapping; decode_cells holds every cell of the decode table."""
    decoded = dict(decode_cells)
    mapping = {}
    # The extension codec's own choices, unless this decoder reads the code differently.
    for c in range(0x80, 0x10000):
        if 0xD800 <= c < 0xE000:
            continue
        try:
            code_bytes = chr(c).encode('big5hkscs')
        except UnicodeEncodeError:
            continue
        if len(code_bytes) != 2:
            continue
        code = code_bytes[0] << 8 | code_bytes[1]
        if code in decoded and decoded[code] != c:
            continue
        mapping[c] = code
    # Every character of the decode table, at its first cell when the codec had no code.
    for code, c in decode_cells:
        if c is not None and c not in mapping:
            mapping[c] = code
    # Extension characters beyond the BMP, which UTF-16 units cannot name, through their
    # private-use characters.
    for lead in range(0x81, 0xFF):
        for trail in BIG5_TRAILS:
            code = lead << 8 | trail
            c = decode_pair(code, 'big5hkscs')
            if c is not None and c > 0xFFFF:
                pua = private_use_of(code)
                if pua is not None:
                    mapping.setdefault(pua, code)
    for c, code in BIG5_ENCODE_CHANGES.items():
        if code is None:
            mapping.pop(c, None)
        else:
            mapping[c] = code
    return mapping


def code_ranges(mapping):
    """Runs of 32 code points, each starting at the first character not yet covered."""
    chars = sorted(mapping)
    ranges, codes = [], []
    i = 0
    while i < len(chars):
        first, bitmap, rank = chars[i], 0, len(codes)
        while i < len(chars) and chars[i] < first + RUN:
            bitmap |= 1 << (chars[i] - first)
            codes.append(mapping[chars[i]])
            i += 1
        ranges.append((first, rank, bitmap))
    return ranges, codes


def values16(values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append('    ' + ', '.join('0x%04X' % v for v in values[i:i + per_line]) + ',')
    return '\n'.join(lines)


def range_lines(ranges):
    return '\n'.join('    {0x%04X, %d, 0x%08Xu},' % r for r in ranges)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)

    gb_cells = gb2312_decode()
    gb_mapped = [(code, c) for code, c in gb_cells if c is not None]
    gb_map = dict((c, code) for code, c in gb_mapped)
    gb_ranges, gb_codes = code_ranges(gb_map)
    assert len(gb_cells) == 81 * 94 and len(gb_mapped) == 7445 and len(gb_map) == 7445, 'gb2312 codec changed'
    assert len(gb_ranges) == 589, 'gb2312 codec changed'

    b5_cells = big5_decode()
    b5_mapped = [(code, c) for code, c in b5_cells if c is not None]
    assert len(b5_cells) == 89 * 157 and len(b5_mapped) == 13865, 'big5hkscs codec changed'
    b5_ranges, b5_codes = code_ranges(big5_encode(b5_cells))

    out = []
    out.append('// Generated by native/util/gen_code_page_tables.py; do not edit.\n')
    out.append('#include "native/util/code_page_tables.h"\n')
    out.append('namespace code_page_tables {\n')
    out.append('const uint16_t kSingleByte[kSingleByteTableCount][kSingleByteTableSize] = {')
    for number in TABLE_SETS:
        out.append('  {  // ISO 8859-%d' % number)
        out.append(values16(single_byte_table(number)))
        out.append('  },')
    out.append('};\n')

    def cell_values(cells):
        return [REPLACEMENT if c is None else c for _, c in cells]

    out.append('const uint16_t kGb2312Decode[kGb2312Rows * kGb2312Columns] = {')
    out.append(values16(cell_values(gb_cells)))
    out.append('};\n')
    out.append('const CodeRange kGb2312Ranges[] = {')
    out.append(range_lines(gb_ranges))
    out.append('};')
    out.append('const int32_t kGb2312RangeCount = %d;\n' % len(gb_ranges))
    out.append('const uint16_t kGb2312Codes[] = {')
    out.append(values16(gb_codes))
    out.append('};')
    out.append('const int32_t kGb2312CodeCount = %d;\n' % len(gb_codes))

    out.append('const uint16_t kBig5Decode[kBig5Rows * kBig5Columns] = {')
    out.append(values16(cell_values(b5_cells)))
    out.append('};\n')
    out.append('const CodeRange kBig5Ranges[] = {')
    out.append(range_lines(b5_ranges))
    out.append('};')
    out.append('const int32_t kBig5RangeCount = %d;\n' % len(b5_ranges))
    out.append('const uint16_t kBig5Codes[] = {')
    out.append(values16(b5_codes))
    out.append('};')
    out.append('const int32_t kBig5CodeCount = %d;\n' % len(b5_codes))
    out.append('}  // namespace code_page_tables')

    with open(sys.argv[1], 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
