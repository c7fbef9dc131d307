package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** ISO 8859-16 through the native code-page converter 28606. */
public class CharConvISO885916 extends TableCharConv {
    public CharConvISO885916() {
        codePage = 28606;
        maxBytesPerChar = 1;
    }
}
