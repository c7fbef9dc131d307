package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-2 through the native code-page converter 28592. */
public class CharConvISO88592 extends TableCharConv {
    public CharConvISO88592() {
        codePage = 28592;
        maxBytesPerChar = 1;
    }
}
