package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-15 through the native code-page converter 28605. */
public class CharConvISO885915 extends TableCharConv {
    public CharConvISO885915() {
        codePage = 28605;
        maxBytesPerChar = 1;
    }
}
