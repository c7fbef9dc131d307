// A static initialiser throws: the run ends with the exception's trace and main never runs.
// Nothing reaches stdout, on either runtime.
public class InitializerThrows {
    static int quotient = 1 / zero();

    static int zero() {
        return 0;
    }

    public static void main(String[] args) {
        System.out.println("never printed " + quotient);
    }
}
