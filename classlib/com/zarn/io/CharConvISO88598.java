package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-8 through the native code-page converter 28598. */
public class CharConvISO88598 extends TableCharConv {
    public CharConvISO88598() {
        codePage = 28598;
        maxBytesPerChar = 1;
    }
}
