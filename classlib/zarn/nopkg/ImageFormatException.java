package zarn.nopkg;

import java.io.IOException;

/**
 * A compiled image file that cannot be loaded as it is: code 1 when it is not a compiled
 * image, 2 when it was written against another ROM image, 3 for another image variant.
 */
public class ImageFormatException extends IOException {
    public int code;

    public ImageFormatException(int code) {
        this.code = code;
    }
}
