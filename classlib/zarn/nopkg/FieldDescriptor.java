package zarn.nopkg;

/**
 * One field of a class defined at run time: the class loader makes one per declared field and
 * links them from the class record in declaration order. The fields are the words the loader
 * and the kernel's member lookups read (compiler/loader/method_descriptor.h); only
 * declaringClass and next are references.
 */
public final class FieldDescriptor {
    Class declaringClass;
    int flags;
    short name;
    short reserved;
    // A primitive type code or a class key.
    int type;
    // The instance offset or the static address; nothing for a constant.
    int offset;
    // A constant's value: its word, or the high and low words of a long or double.
    int constantHigh;
    int constantLow;
    FieldDescriptor next;

    // Made by the class loader only.
    private FieldDescriptor() {
    }
}
