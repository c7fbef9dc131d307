package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-4 through the native code-page converter 28594. */
public class CharConvISO88594 extends TableCharConv {
    public CharConvISO88594() {
        codePage = 28594;
        maxBytesPerChar = 1;
    }
}
