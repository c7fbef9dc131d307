package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-13 through the native converters' identifier 1257 (not the Windows code page of that number). */
public class CharConvISO885913 extends TableCharConv {
    public CharConvISO885913() {
        codePage = 1257;
        maxBytesPerChar = 1;
    }
}
