package zarn.nopkg;

/**
 * A suite's classes could not be compiled or its compiled image not loaded: code 0 when the
 * archive holds no class to define or the compile was cancelled, 2 when the compiled image
 * file does not exist or is no compiled image, 3 when the image was built for another ROM
 * image (another build) or variant.
 */
public class SuiteCompileException extends Throwable {
    public int code;

    public SuiteCompileException(int code) {
        this.code = code;
    }
}
