package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-3 through the native code-page converter 28593. */
public class CharConvISO88593 extends TableCharConv {
    public CharConvISO88593() {
        codePage = 28593;
        maxBytesPerChar = 1;
    }
}
