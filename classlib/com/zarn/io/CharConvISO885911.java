package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-11 through the native converters' identifier 874 (not the Windows code page of that number). */
public class CharConvISO885911 extends TableCharConv {
    public CharConvISO885911() {
        codePage = 874;
        maxBytesPerChar = 1;
    }
}
