// The main class's own static initialiser: it runs, and prints, before main does; its field
// initialisers and static blocks run in textual order.
public class MainClassInit {
    static int counter = report("field initialiser of the main class", 1);

    static {
        System.out.println("static block of the main class sees counter " + counter);
        counter++;
    }

    static final String GREETING = "constant";

    static int report(String what, int value) {
        System.out.println(what + " = " + value);
        return value;
    }

    public static void main(String[] args) {
        System.out.println("main sees counter " + counter + " and " + GREETING);
    }
}
