// Static initialisation: textual order inside a class, superclass before subclass, a class
// initialised on its first static access or instance creation and not before, inherited
// statics initialising only the declaring class, recursion between initialisers, and failures.
public class StaticInit {
    static int trace(String what, int value) {
        System.out.println("  init " + what + " = " + value);
        return value;
    }

    static class Order {
        static int first = trace("Order.first", 1);
        static int second;

        static {
            second = trace("Order.static block", first + 1);
        }

        static int third = trace("Order.third", second + 1);
        static final int CONSTANT = 42;
        static final String TEXT = "constant text";

        static int get() {
            return first + second + third;
        }
    }

    static class Base {
        static int baseValue = trace("Base.baseValue", 10);

        static int baseMethod() {
            return baseValue * 2;
        }
    }

    static class Derived extends Base {
        static int derivedValue = trace("Derived.derivedValue", baseValue + 1);

        int instanceValue = 5;
    }

    static class Parent {
        static int inherited = trace("Parent.inherited", 100);

        static int parentMethod() {
            return 7;
        }
    }

    static class Child extends Parent {
        static int own = trace("Child.own (must not run)", 200);
    }

    static class Other {
        static int onlyByMethod = trace("Other.onlyByMethod", 300);

        static int otherMethod() {
            return onlyByMethod + 1;
        }
    }

    static class OtherChild extends Other {
        static int own = trace("OtherChild.own (must not run)", 301);
    }

    interface Settings {
        int COMPILE_TIME = 3;
        int computed = trace("Settings.computed", 4);
    }

    static class UsesSettings implements Settings {
        static int value = trace("UsesSettings.value", 5);
    }

    static class Ping {
        static int ping = trace("Ping.ping", Pong.pong + 1);
    }

    static class Pong {
        static int pong = trace("Pong.pong (sees Ping.ping " + Ping.ping + ")", Ping.ping + 10);
    }

    static class ByNew {
        static int counter = trace("ByNew.counter", 0);

        ByNew() {
            counter++;
        }
    }

    static class ByPut {
        static int value = trace("ByPut.value", 1);
    }

    static class ByForName {
        static int value = trace("ByForName.value", 77);
    }

    static class Failing {
        static int value = explode();

        static int explode() {
            System.out.println("  init Failing.value throws");
            throw new RuntimeException("initialiser failed");
        }
    }

    static class FailingWithError {
        static int value = explodeWithError();

        static int explodeWithError() {
            System.out.println("  init FailingWithError.value throws an Error");
            throw new CustomError("custom");
        }
    }

    static class CustomError extends Error {
        CustomError(String message) {
            super(message);
        }
    }

    static class FailBase {
        static int value = trace("FailBase.value", 1);
    }

    static class FailSub extends FailBase {
        static int value2 = fail();

        static int fail() {
            throw new IllegalArgumentException("sub fails");
        }
    }

    static class AllTypes {
        static boolean z = true;
        static byte b = (byte) 200;
        static char c = 'q';
        static short s = (short) -1234;
        static int i = Integer.MIN_VALUE;
        static long l = 0x123456789abcdefL;
        static float f = 0.5f;
        static double d = -2.25;
        static String str = "static string";
        static int[] arr = {1, 2, 3};
        static boolean zDefault;
        static long lDefault;
        static double dDefault;
        static Object oDefault;
    }

    public static void main(String[] args) throws Exception {
        System.out.println("start");
        Order unused = null;
        Order[] array = new Order[3];
        System.out.println("variable and array of Order made: " + (unused == null) + " " + array.length);
        System.out.println("constants need no initialisation: " + Order.CONSTANT + " " + Order.TEXT);
        System.out.println("calling Order.get()");
        System.out.println("Order.get() = " + Order.get());
        System.out.println("Order.third again = " + Order.third);

        System.out.println("creating Derived");
        Derived d = new Derived();
        System.out.println("Derived made: " + d.instanceValue + " " + Derived.derivedValue + " " + Base.baseMethod());

        System.out.println("reading Child.inherited");
        System.out.println("Child.inherited = " + Child.inherited);
        System.out.println("calling OtherChild.otherMethod(), declared in Other");
        System.out.println("OtherChild.otherMethod() = " + OtherChild.otherMethod());
        System.out.println("Child.parentMethod() = " + Child.parentMethod());

        System.out.println("creating UsesSettings");
        System.out.println("UsesSettings.value = " + UsesSettings.value + ", constant " + Settings.COMPILE_TIME);
        System.out.println("reading Settings.computed");
        System.out.println("Settings.computed = " + Settings.computed);

        System.out.println("reading Ping.ping");
        System.out.println("Ping.ping = " + Ping.ping + ", Pong.pong = " + Pong.pong);

        System.out.println("creating ByNew twice");
        new ByNew();
        new ByNew();
        System.out.println("ByNew.counter = " + ByNew.counter);

        System.out.println("writing ByPut.value");
        ByPut.value = 50;
        System.out.println("ByPut.value = " + ByPut.value);

        System.out.println("Class.forName");
        Class cls = Class.forName("StaticInit$ByForName");
        System.out.println("forName returned " + cls.getName() + ", value " + ByForName.value);

        for (int attempt = 1; attempt <= 3; attempt++) {
            try {
                System.out.println("Failing.value = " + Failing.value);
            } catch (NoClassDefFoundError e) {
                System.out.println("attempt " + attempt + ": NoClassDefFoundError");
            } catch (Error e) {
                System.out.println("attempt " + attempt + ": an Error");
            }
        }
        for (int attempt = 1; attempt <= 2; attempt++) {
            try {
                System.out.println("FailingWithError.value = " + FailingWithError.value);
            } catch (CustomError e) {
                System.out.println("attempt " + attempt + ": " + e);
            } catch (NoClassDefFoundError e) {
                System.out.println("attempt " + attempt + ": NoClassDefFoundError");
            }
        }
        try {
            System.out.println("FailSub.value2 = " + FailSub.value2);
        } catch (Error e) {
            System.out.println("FailSub failed with an Error; FailBase.value = " + FailBase.value);
        }

        System.out.println("AllTypes: " + AllTypes.z + " " + AllTypes.b + " " + AllTypes.c + " " + AllTypes.s + " "
            + AllTypes.i + " " + AllTypes.l + " " + AllTypes.f + " " + AllTypes.d + " " + AllTypes.str + " "
            + AllTypes.arr[2] + " defaults " + AllTypes.zDefault + " " + AllTypes.lDefault + " " + AllTypes.dDefault
            + " " + AllTypes.oDefault);
        System.out.println("end");
    }
}
