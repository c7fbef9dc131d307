package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-5 through the native code-page converter 28595. */
public class CharConvISO88595 extends TableCharConv {
    public CharConvISO88595() {
        codePage = 28595;
        maxBytesPerChar = 1;
    }
}
