// instanceof and checkcast over a matrix of objects and types (classes, interfaces, arrays,
// null), hierarchies deeper than four levels, and the type queries of java.lang.Class.
public class Casts {
    interface Marker {
    }

    interface SubMarker extends Marker {
    }

    static class A {
    }

    static class B extends A implements Marker {
    }

    static class C extends B implements SubMarker {
    }

    static class L1 {
    }

    static class L2 extends L1 {
    }

    static class L3 extends L2 {
    }

    static class L4 extends L3 {
    }

    static class L5 extends L4 {
    }

    static class L6 extends L5 {
    }

    static class L7 extends L6 implements Marker {
    }

    static class L8 extends L7 {
    }

    static class Task implements Runnable {
        public void run() {
        }
    }

    abstract static class Abstract {
    }

    static class NoDefault {
        NoDefault(int x) {
        }
    }

    static class Creatable {
        static int made;

        Creatable() {
            made++;
        }
    }

    static final String[] TYPES = {"Object", "String", "A", "B", "C", "Marker", "SubMarker", "Object[]", "A[]",
        "B[]", "Marker[]", "int[]", "int[][]", "String[]", "Runnable"};

    static String instanceRow(Object o) {
        return "" + f(o instanceof Object) + f(o instanceof String) + f(o instanceof A) + f(o instanceof B)
            + f(o instanceof C) + f(o instanceof Marker) + f(o instanceof SubMarker) + f(o instanceof Object[])
            + f(o instanceof A[]) + f(o instanceof B[]) + f(o instanceof Marker[]) + f(o instanceof int[])
            + f(o instanceof int[][]) + f(o instanceof String[]) + f(o instanceof Runnable);
    }

    static char f(boolean b) {
        return b ? '1' : '0';
    }

    static String castRow(Object o) {
        StringBuffer sb = new StringBuffer();
        for (int t = 0; t < TYPES.length; t++) {
            try {
                Object r = castTo(t, o);
                sb.append(r == o ? '.' : '?');
            } catch (ClassCastException e) {
                sb.append('X');
            }
        }
        return sb.toString();
    }

    static Object castTo(int t, Object o) {
        switch (t) {
            case 0: return (Object) o;
            case 1: return (String) o;
            case 2: return (A) o;
            case 3: return (B) o;
            case 4: return (C) o;
            case 5: return (Marker) o;
            case 6: return (SubMarker) o;
            case 7: return (Object[]) o;
            case 8: return (A[]) o;
            case 9: return (B[]) o;
            case 10: return (Marker[]) o;
            case 11: return (int[]) o;
            case 12: return (int[][]) o;
            case 13: return (String[]) o;
            default: return (Runnable) o;
        }
    }

    static void matrix() {
        Object[] objects = {null, new Object(), "s", new A(), new B(), new C(), new Object[1], new A[1], new B[1],
            new C[1], new Marker[1], new SubMarker[1], new int[1], new int[1][1], new String[1], new Object[1][1],
            new long[1], new Task()};
        String[] names = {"null", "Object", "String", "A", "B", "C", "Object[]", "A[]", "B[]", "C[]", "Marker[]",
            "SubMarker[]", "int[]", "int[][]", "String[]", "Object[][]", "long[]", "Task"};
        StringBuffer header = new StringBuffer("types:");
        for (int t = 0; t < TYPES.length; t++) {
            header.append(' ').append(TYPES[t]);
        }
        System.out.println(header);
        for (int i = 0; i < objects.length; i++) {
            System.out.println(names[i] + ": instanceof " + instanceRow(objects[i]) + " cast " + castRow(objects[i]));
        }
    }

    static void deep() {
        Object[] levels = {new L1(), new L2(), new L3(), new L4(), new L5(), new L6(), new L7(), new L8()};
        for (int i = 0; i < levels.length; i++) {
            Object o = levels[i];
            String row = "" + f(o instanceof L1) + f(o instanceof L2) + f(o instanceof L3) + f(o instanceof L4)
                + f(o instanceof L5) + f(o instanceof L6) + f(o instanceof L7) + f(o instanceof L8)
                + f(o instanceof Marker);
            String cast;
            try {
                L6 six = (L6) o;
                cast = "L6 ok " + (six == o);
            } catch (ClassCastException e) {
                cast = "L6 ClassCastException";
            }
            System.out.println("depth " + (i + 1) + ": " + row + " " + cast);
        }
        Object deepArray = new L8[1];
        System.out.println("L8[] instanceof L5[] " + (deepArray instanceof L5[]) + " L1[] " + (deepArray instanceof L1[])
            + " Marker[] " + (deepArray instanceof Marker[]) + " A[] " + (deepArray instanceof A[]));
    }

    static void classQueries() throws Exception {
        Class object = Class.forName("java.lang.Object");
        Class string = Class.forName("java.lang.String");
        Class a = Class.forName("Casts$A");
        Class c = Class.forName("Casts$C");
        Class marker = Class.forName("Casts$Marker");
        Class l8 = Class.forName("Casts$L8");
        Class l3 = Class.forName("Casts$L3");
        System.out.println("names " + object.getName() + " " + string.getName() + " " + c.getName() + " "
            + marker.getName());
        System.out.println("toString " + string + " | " + marker + " | " + new int[0].getClass() + " | "
            + Class.forName("java.lang.Runnable"));
        System.out.println("same class object " + ("x".getClass() == string) + " " + (new C().getClass() == c));
        System.out.println("isInterface " + marker.isInterface() + " " + c.isInterface() + " isArray " + c.isArray()
            + " " + new C[0].getClass().isArray());
        System.out.println("isInstance " + a.isInstance(new C()) + " " + c.isInstance(new A()) + " "
            + marker.isInstance(new C()) + " " + marker.isInstance(new A()) + " " + object.isInstance(new int[0]) + " "
            + string.isInstance(null) + " " + l3.isInstance(new L8()));
        System.out.println("isAssignableFrom " + a.isAssignableFrom(c) + " " + c.isAssignableFrom(a) + " "
            + object.isAssignableFrom(marker) + " " + marker.isAssignableFrom(c) + " " + marker.isAssignableFrom(l8)
            + " " + l3.isAssignableFrom(l8) + " " + l8.isAssignableFrom(l3) + " " + c.isAssignableFrom(c));
        Class objArr = new Object[0].getClass();
        Class strArr = new String[0].getClass();
        Class intArr = new int[0].getClass();
        System.out.println("array assignability " + objArr.isAssignableFrom(strArr) + " " + strArr.isAssignableFrom(objArr)
            + " " + objArr.isAssignableFrom(intArr) + " " + object.isAssignableFrom(intArr) + " "
            + new Object[0][0].getClass().isAssignableFrom(new String[0][0].getClass()) + " "
            + objArr.isAssignableFrom(new int[0][0].getClass()));
        String[] bad = {"NoSuchClass", "java.lang.Nope", "java/lang/String", ""};
        for (int i = 0; i < bad.length; i++) {
            try {
                Class.forName(bad[i]);
                System.out.println("forName [" + bad[i] + "]: found");
            } catch (ClassNotFoundException e) {
                System.out.println("forName [" + bad[i] + "]: ClassNotFoundException");
            }
        }
        Object made = Class.forName("Casts$Creatable").newInstance();
        System.out.println("newInstance " + made.getClass().getName() + " constructor ran " + Creatable.made);
        String[] notCreatable = {"Casts$Abstract", "Casts$Marker", "Casts$NoDefault"};
        for (int i = 0; i < notCreatable.length; i++) {
            try {
                Class.forName(notCreatable[i]).newInstance();
                System.out.println("newInstance " + notCreatable[i] + ": made");
            } catch (InstantiationException e) {
                System.out.println("newInstance " + notCreatable[i] + ": InstantiationException");
            }
        }
    }

    static void primitiveCasts() {
        Object o = new Integer(5);
        Integer i = (Integer) o;
        try {
            Long l = (Long) o;
            System.out.println("Integer as Long: " + l);
        } catch (ClassCastException e) {
            System.out.println("Integer as Long: ClassCastException");
        }
        Object arr = new String[] {"a"};
        Object[] asObjects = (Object[]) arr;
        String[] asStrings = (String[]) asObjects;
        System.out.println("array casts " + i.intValue() + " " + asStrings[0]);
        try {
            Object[] plain = new Object[] {"a"};
            String[] s = (String[]) plain;
            System.out.println("Object[] as String[]: " + s.length);
        } catch (ClassCastException e) {
            System.out.println("Object[] as String[]: ClassCastException");
        }
        Object nul = null;
        String s = (String) nul;
        int[] ia = (int[]) nul;
        System.out.println("null casts pass " + s + " " + ia);
    }

    public static void main(String[] args) throws Exception {
        matrix();
        deep();
        classQueries();
        primitiveCasts();
    }
}
