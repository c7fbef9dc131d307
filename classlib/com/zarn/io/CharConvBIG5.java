package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** Big5 through the native code-page converter 950. */
public class CharConvBIG5 extends TableCharConv {
    public CharConvBIG5() {
        codePage = 950;
        maxBytesPerChar = 2;
    }
}
