package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-14 through the native converters' identifier 38598 (not the Windows code page of that number). */
public class CharConvISO885914 extends TableCharConv {
    public CharConvISO885914() {
        codePage = 38598;
        maxBytesPerChar = 1;
    }
}
