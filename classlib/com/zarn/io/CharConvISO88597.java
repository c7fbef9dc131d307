package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-7 through the native code-page converter 28597. */
public class CharConvISO88597 extends TableCharConv {
    public CharConvISO88597() {
        codePage = 28597;
        maxBytesPerChar = 1;
    }
}
