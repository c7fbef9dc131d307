// Nested classes: inner classes reaching their outer instance and its private members, static
// nested classes, anonymous and local classes capturing final locals and parameters, inner
// classes of inner classes, and inner instances made for another outer object.
public class InnerClasses {
    private int secret = 7;
    private static String shared = "shared";
    private String name;

    InnerClasses(String name) {
        this.name = name;
    }

    private String describe() {
        return "outer " + name + " secret " + secret;
    }

    class Inner {
        private int own = 3;

        int sum() {
            return secret + own;
        }

        String outerView() {
            return describe() + " via " + InnerClasses.this.name;
        }

        void bump() {
            secret++;
        }

        class Deeper {
            String all() {
                return name + ":" + secret + ":" + own;
            }
        }
    }

    static class Nested {
        String read() {
            return shared + " from nested";
        }
    }

    interface Counter {
        int next();
    }

    Counter counterFrom(final int start, final int step) {
        final int[] state = {start};
        return new Counter() {
            public int next() {
                int v = state[0];
                state[0] += step;
                return v + secret;
            }
        };
    }

    static Counter staticCounter(final long base) {
        class Local implements Counter {
            int calls;

            public int next() {
                calls++;
                return (int) (base + calls * 100);
            }
        }
        return new Local();
    }

    abstract static class Greeting {
        String who;

        Greeting(String who) {
            this.who = who;
        }

        abstract String text();
    }

    int readInnerPrivate(Inner in) {
        return in.own;
    }

    public static void main(String[] args) {
        InnerClasses a = new InnerClasses("a");
        InnerClasses b = new InnerClasses("b");
        InnerClasses.Inner ia = a.new Inner();
        InnerClasses.Inner ib = b.new Inner();
        System.out.println("inner sums " + ia.sum() + " " + ib.sum());
        ia.bump();
        ia.bump();
        System.out.println("after bump " + ia.outerView() + " | " + ib.outerView());
        System.out.println("outer reads inner private " + a.readInnerPrivate(ia));
        InnerClasses.Inner.Deeper d = ia.new Deeper();
        System.out.println("deeper " + d.all());
        System.out.println(new Nested().read());
        Counter c1 = a.counterFrom(10, 5);
        Counter c2 = b.counterFrom(-3, -1);
        System.out.println("anonymous counters " + c1.next() + " " + c1.next() + " " + c2.next() + " " + c1.next() + " "
            + c2.next());
        Counter local = staticCounter(1L << 33);
        System.out.println("local class " + local.next() + " " + local.next());
        final String punctuation = "!";
        Greeting g = new Greeting("world") {
            String text() {
                return "hello " + who + punctuation;
            }
        };
        System.out.println("anonymous subclass " + g.text());
        System.out.println("class names " + ia.getClass().getName() + " " + d.getClass().getName() + " "
            + new Nested().getClass().getName() + " " + local.getClass().getName());
        Runnable[] rs = new Runnable[3];
        final StringBuffer log = new StringBuffer();
        for (int i = 0; i < rs.length; i++) {
            final int captured = i * i;
            rs[i] = new Runnable() {
                public void run() {
                    log.append(captured).append(' ');
                }
            };
        }
        for (int i = rs.length - 1; i >= 0; i--) {
            rs[i].run();
        }
        System.out.println("captured per iteration " + log);
    }
}
