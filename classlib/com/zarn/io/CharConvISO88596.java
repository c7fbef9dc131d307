package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-6 through the native code-page converter 28596. */
public class CharConvISO88596 extends TableCharConv {
    public CharConvISO88596() {
        codePage = 28596;
        maxBytesPerChar = 1;
    }
}
