package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-9 through the native code-page converter 28599. */
public class CharConvISO88599 extends TableCharConv {
    public CharConvISO88599() {
        codePage = 28599;
        maxBytesPerChar = 1;
    }
}
