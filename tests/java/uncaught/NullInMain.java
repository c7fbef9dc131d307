// A null reference trapped by the machine escapes main; the output before it must come out.
public class NullInMain {
    static String text;

    public static void main(String[] args) {
        System.out.println("about to use a null reference");
        System.out.println(text.length());
        System.out.println("never printed");
    }
}
