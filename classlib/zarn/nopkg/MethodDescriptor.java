package zarn.nopkg;

/**
 * One method of a class defined at run time: the class loader makes one per declared method
 * and links them from the class record in declaration order. The fields are the words the
 * loader, the compiler and the kernel's member lookups read (compiler/loader/
 * method_descriptor.h); only declaringClass and next are references.
 */
public final class MethodDescriptor {
    Class declaringClass;
    int flags;
    short name;
    short signature;
    // The code address, 0 until compiled.
    int code;
    short slot;
    short localsOrCodeSize;
    short maxStack;
    short reserved;
    int writerLabel;
    // Addresses of the parsed method's tables in C++ memory, 0 once dropped.
    int bytecode;
    int handlerTable;
    int stackMapTable;
    MethodDescriptor next;

    // Made by the class loader only.
    private MethodDescriptor() {
    }
}
