package com.zarn.io;

import zarn.nopkg.TableCharConv;

/** GB 2312 (EUC form) through the native code-page converter 20936. */
public class CharConvGB2312 extends TableCharConv {
    public CharConvGB2312() {
        codePage = 20936;
        maxBytesPerChar = 2;
    }
}
