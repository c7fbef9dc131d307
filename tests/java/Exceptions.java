// Exceptions: nested handlers, finally on every exit path (return inside finally, exceptions
// from finally, break and continue), rethrow keeping the object, unwinding through many frames,
// handler order by subclass, deep exception hierarchies, exceptions raised by the machine
// itself, and local variables seen by handlers after changes in the protected code.
public class Exceptions {
    static StringBuffer log = new StringBuffer();

    static String take() {
        String s = log.toString();
        log.setLength(0);
        return s;
    }

    static class AppException extends Exception {
        int code;

        AppException(String message, int code) {
            super(message);
            this.code = code;
        }
    }

    static class Level1 extends RuntimeException {
        Level1(String m) {
            super(m);
        }
    }

    static class Level2 extends Level1 {
        Level2(String m) {
            super(m);
        }
    }

    static class Level3 extends Level2 {
        Level3(String m) {
            super(m);
        }
    }

    static class Level4 extends Level3 {
        Level4(String m) {
            super(m);
        }
    }

    static class Level5 extends Level4 {
        Level5(String m) {
            super(m);
        }
    }

    static class Quiet extends Exception {
        public String getMessage() {
            return "overridden message";
        }
    }

    static void thrower(int kind) throws Exception {
        switch (kind) {
            case 0: throw new Exception("plain");
            case 1: throw new AppException("app", 17);
            case 2: throw new Level5("level five");
            case 3: throw new Level2("level two");
            case 4: throw new IllegalArgumentException("argument");
            case 5: throw new Error("error");
            default: log.append("no throw ");
        }
    }

    static void handlerOrder() {
        for (int kind = 0; kind <= 6; kind++) {
            try {
                try {
                    thrower(kind);
                    log.append("returned ");
                } catch (Level4 e) {
                    log.append("Level4 handler got " + e.getMessage() + " ");
                } catch (Level1 e) {
                    log.append("Level1 handler got " + e.getMessage() + " ");
                } catch (AppException e) {
                    log.append("AppException code " + e.code + " ");
                } catch (RuntimeException e) {
                    log.append("RuntimeException " + e.getMessage() + " ");
                } finally {
                    log.append("inner finally ");
                }
            } catch (Exception e) {
                log.append("outer Exception " + e + " ");
            } catch (Throwable t) {
                log.append("outer Throwable " + t + " ");
            } finally {
                log.append("outer finally");
            }
            System.out.println("kind " + kind + ": " + take());
        }
    }

    static int returnInFinally() {
        try {
            return 1;
        } finally {
            return 2;
        }
    }

    static int finallyDoesNotChangeReturn() {
        int x = 1;
        try {
            return x;
        } finally {
            x = 2;
            log.append("x set to " + x);
        }
    }

    static String finallySwallows() {
        try {
            throw new RuntimeException("lost");
        } finally {
            return "finally swallowed the exception";
        }
    }

    static void finallyReplaces() {
        try {
            throw new RuntimeException("first");
        } finally {
            throw new IllegalStateException2("second");
        }
    }

    static class IllegalStateException2 extends RuntimeException {
        IllegalStateException2(String m) {
            super(m);
        }
    }

    static long longInFinally(long a, double b) {
        long result = a;
        double d = b;
        try {
            result += 1;
            if (a > 0) {
                throw new RuntimeException("x");
            }
            d *= 2;
        } catch (RuntimeException e) {
            result *= 3;
            d += 0.5;
        } finally {
            result += (long) (d * 10);
        }
        return result;
    }

    static void finallyPaths() {
        System.out.println("return in finally: " + returnInFinally());
        System.out.println("finally after return value taken: " + finallyDoesNotChangeReturn() + " (" + take() + ")");
        System.out.println(finallySwallows());
        try {
            finallyReplaces();
        } catch (RuntimeException e) {
            System.out.println("exception from finally replaces: " + e.getMessage());
        }
        for (int i = 0; i < 4; i++) {
            try {
                if (i == 1) {
                    continue;
                }
                if (i == 3) {
                    break;
                }
                log.append("body").append(i).append(' ');
            } finally {
                log.append("finally").append(i).append(' ');
            }
        }
        System.out.println("finally with continue and break: " + take());
        System.out.println("long and double across handler: " + longInFinally(5, 1.25) + " " + longInFinally(-5, 1.25));
        int depth = 0;
        try {
            try {
                try {
                    depth = 3;
                    throw new Level3("nested");
                } finally {
                    log.append("f3 ");
                }
            } finally {
                log.append("f2 ");
            }
        } catch (Level1 e) {
            log.append("caught at depth " + depth);
        } finally {
            log.append(" f1");
        }
        System.out.println("nested finally: " + take());
    }

    static void rethrow() {
        RuntimeException original = new RuntimeException("original");
        try {
            try {
                throw original;
            } catch (RuntimeException e) {
                log.append("caught once ");
                throw e;
            }
        } catch (RuntimeException e) {
            log.append("caught again same=" + (e == original));
        }
        System.out.println("rethrow: " + take());
        try {
            try {
                throw new Level1("inner");
            } catch (Level1 e) {
                throw new Level2("wrapped " + e.getMessage());
            }
        } catch (Level1 e) {
            System.out.println("new exception from handler: " + e.getMessage() + " is Level2 " + (e instanceof Level2));
        }
        try {
            try {
                throw new Level1("from try");
            } catch (Level1 e) {
                throw new Level3("from catch");
            } finally {
                log.append("finally after throwing catch ");
            }
        } catch (Level1 e) {
            System.out.println("catch throws, finally runs: " + take() + e.getMessage());
        }
    }

    static int unwind(int n) {
        if (n == 0) {
            throw new Level4("bottom");
        }
        try {
            return unwind(n - 1) + 1;
        } finally {
            if (n % 100 == 0) {
                log.append(n).append(' ');
            }
        }
    }

    static int catchMidway(int n) {
        if (n == 0) {
            throw new Level2("deep");
        }
        if (n == 50) {
            try {
                return catchMidway(n - 1);
            } catch (Level2 e) {
                log.append("caught at 50 ");
                return -1000;
            }
        }
        return catchMidway(n - 1) + 1;
    }

    static void unwinding() {
        try {
            unwind(300);
        } catch (Level4 e) {
            System.out.println("unwound 300 frames, finally ran at " + take() + "message " + e.getMessage());
        }
        System.out.println("caught midway: " + catchMidway(200) + " " + take());
    }

    static void deepHierarchy() {
        RuntimeException[] thrown = {new Level1("1"), new Level2("2"), new Level3("3"), new Level4("4"), new Level5("5")};
        for (int i = 0; i < thrown.length; i++) {
            StringBuffer sb = new StringBuffer();
            try {
                throw thrown[i];
            } catch (Level5 e) {
                sb.append("Level5");
            } catch (Level4 e) {
                sb.append("Level4");
            } catch (Level3 e) {
                sb.append("Level3");
            } catch (Level1 e) {
                sb.append("Level1");
            }
            try {
                throw thrown[i];
            } catch (Level3 e) {
                sb.append(" / at least Level3");
            } catch (RuntimeException e) {
                sb.append(" / RuntimeException");
            }
            System.out.println("thrown level " + (i + 1) + " caught as " + sb);
        }
    }

    interface Action {
        void run() throws Throwable;
    }

    static void machine(String label, Action a) {
        try {
            a.run();
            System.out.println(label + ": no exception");
        } catch (Throwable t) {
            System.out.println(label + ": " + t.getClass().getName());
        }
    }

    static class Holder {
        int value;
        long wide;

        int get() {
            return value;
        }
    }

    static void machineExceptions() {
        final Holder nul = null;
        final Object lock = null;
        final int zero = 0;
        final long lzero = 0;
        final Runnable nr = null;
        final Throwable nt = null;
        final int[] na = null;
        machine("invoke on null", new Action() { public void run() { nul.get(); } });
        machine("getfield on null", new Action() { public void run() { int x = nul.value; } });
        machine("putfield long on null", new Action() { public void run() { nul.wide = 5; } });
        machine("interface call on null", new Action() { public void run() { nr.run(); } });
        machine("arraylength on null", new Action() { public void run() { int x = na.length; } });
        machine("throw null", new Action() { public void run() throws Throwable { throw nt; } });
        machine("synchronized on null", new Action() {
            public void run() {
                synchronized (lock) {
                    System.out.println("never");
                }
            }
        });
        machine("int divide by zero", new Action() { public void run() { int x = 5 / zero; } });
        machine("int remainder by zero", new Action() { public void run() { int x = 5 % zero; } });
        machine("long divide by zero", new Action() { public void run() { long x = 5L / lzero; } });
        machine("long remainder by zero", new Action() { public void run() { long x = 5L % lzero; } });
        machine("double divide by zero", new Action() { public void run() { double x = 5.0 / zero; } });
        machine("array index", new Action() { public void run() { int x = (new int[2])[zero + 2]; } });
        machine("class cast", new Action() {
            public void run() {
                Object o = "s";
                Integer i = (Integer) o;
            }
        });
        machine("negative size", new Action() { public void run() { Object o = new char[zero - 1]; } });
        machine("string method on null", new Action() {
            public void run() {
                String s = null;
                s.length();
            }
        });
    }

    static void handlersSeeLocals() {
        int i = 0;
        long l = 1;
        double d = 0.5;
        String s = "start";
        Object o = null;
        try {
            i = 5;
            l = 1L << 40;
            d = 2.75;
            s = "changed";
            o = new Integer(9);
            Object nothing = null;
            nothing.hashCode();
            i = 100;
        } catch (NullPointerException e) {
            System.out.println("handler sees " + i + " " + l + " " + d + " " + s + " " + o);
        }
        int count = 0;
        for (int k = 0; k < 1000; k++) {
            try {
                if (k % 3 == 0) {
                    throw new Level1("k");
                }
                count += 2;
            } catch (Level1 e) {
                count -= 1;
            }
        }
        System.out.println("exceptions in a loop: " + count);
    }

    static void objectState() {
        Exception none = new Exception();
        Exception msg = new Exception("with message");
        RuntimeException empty = new RuntimeException("");
        Quiet quiet = new Quiet();
        System.out.println("messages: " + none.getMessage() + " | " + msg.getMessage() + " | [" + empty.getMessage()
            + "] | " + quiet.getMessage());
        System.out.println("toString: " + none + " | " + msg + " | " + empty + " | " + new Level3("deep") + " | "
            + new AppException("app", 1) + " | " + new Error());
        Throwable t = new Level5("typed");
        System.out.println("types: " + (t instanceof RuntimeException) + " " + (t instanceof Exception) + " "
            + (t instanceof Error) + " " + t.getClass().getName());
        try {
            new ConstructorFails(-1);
            System.out.println("exception from constructor: none");
        } catch (IllegalArgumentException e) {
            System.out.println("exception from constructor: " + e.getMessage());
        }
    }

    static class ConstructorFails {
        ConstructorFails(int x) {
            if (x < 0) {
                throw new IllegalArgumentException("negative " + x);
            }
        }
    }

    public static void main(String[] args) {
        handlerOrder();
        finallyPaths();
        rethrow();
        unwinding();
        deepHierarchy();
        machineExceptions();
        handlersSeeLocals();
        objectState();
    }
}
