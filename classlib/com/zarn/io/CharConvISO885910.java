package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-10 through the native converters' identifier 865 (not the Windows code page of that number). */
public class CharConvISO885910 extends TableCharConv {
    public CharConvISO885910() {
        codePage = 865;
        maxBytesPerChar = 1;
    }
}
