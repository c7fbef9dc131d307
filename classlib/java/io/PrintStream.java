package java.io;

/**
 * Prints text representations of values and never throws I/O errors: a failure
 * sets the error flag that checkError reports. Text goes through a writer with the
 * default encoding, line ends as the single byte 10 straight to the stream.
 */
public class PrintStream extends OutputStream {
    private boolean trouble;
    private OutputStreamWriter charOut;
    private OutputStream out;
    private boolean closing;

    public PrintStream(OutputStream out) {
        if (out == null) {
            throw new NullPointerException();
        }
        this.out = out;
        charOut = new OutputStreamWriter(out);
    }

    public synchronized void write(int b) {
        try {
            ensureOpen();
            out.write(b);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public synchronized void write(byte[] buf, int off, int len) {
        try {
            ensureOpen();
            out.write(buf, off, len);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public synchronized void flush() {
        try {
            ensureOpen();
            charOut.flush();
        } catch (IOException e) {
            trouble = true;
        }
    }

    public synchronized void close() {
        if (!closing) {
            closing = true;
            try {
                charOut.close();
            } catch (IOException e) {
                trouble = true;
            }
            charOut = null;
            out = null;
        }
    }

    void ensureOpen() throws IOException {
        if (out == null) {
            throw new IOException("Stream closed");
        }
    }

    public boolean checkError() {
        if (out != null) {
            flush();
        }
        return trouble;
    }

    protected void setError() {
        trouble = true;
    }

    public void print(boolean b) {
        print(b ? "true" : "false");
    }

    public void print(char c) {
        try {
            ensureOpen();
            charOut.write(c);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public void print(int i) {
        print(Integer.toString(i, 10));
    }

    public void print(long l) {
        print(Long.toString(l, 10));
    }

    public void print(float f) {
        print(Float.toString(f));
    }

    public void print(double d) {
        print(Double.toString(d));
    }

    public synchronized void print(char[] s) {
        try {
            ensureOpen();
            charOut.write(s);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public synchronized void print(String s) {
        if (s == null) {
            s = "null";
        }
        try {
            ensureOpen();
            charOut.write(s);
        } catch (IOException e) {
            trouble = true;
        }
    }

    public void print(Object obj) {
        print(String.valueOf(obj));
    }

    public void println() {
        write(10);
    }

    // Each println holds the stream's lock across the value and the line end.
    public synchronized void println(boolean x) {
        print(x);
        println();
    }

    public synchronized void println(char x) {
        print(x);
        println();
    }

    public synchronized void println(int x) {
        print(x);
        println();
    }

    public synchronized void println(long x) {
        print(x);
        println();
    }

    public synchronized void println(float x) {
        print(x);
        println();
    }

    public synchronized void println(double x) {
        print(x);
        println();
    }

    public synchronized void println(char[] x) {
        print(x);
        println();
    }

    public synchronized void println(String x) {
        print(x);
        println();
    }

    public synchronized void println(Object x) {
        print(x);
        println();
    }
}
