/**
 * Run with the arguments of ProgramArguments.args: the runtime's own options ("-X...") stay
 * with the runtime, wherever they stand, and the program's arguments reach main in order.
 */
public class ProgramArguments {
    public static void main(String[] args) {
        System.out.println("arguments " + args.length);
        for (int i = 0; i < args.length; i++) {
            System.out.println("  [" + args[i] + "]");
        }
    }
}
