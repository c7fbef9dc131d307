package java.lang;

import java.io.InputStream;
import zarn.nopkg.ClassRegistry;
import zarn.nopkg.ClassRuntime;
import zarn.nopkg.Heap;
import zarn.nopkg.Kernel;
import zarn.nopkg.ResourceFinder;
import zarn.nopkg.StringUtil;
import zarn.vm.Intrinsic;

/**
 * The managed face of a class record: every class record is itself an instance of
 * this class, so the methods read the record's words directly. Application
 * resources come from the installed resource finder.
 */
public final class Class {
    // Words of the class record.
    private static final int FLAGS = 0x0c;
    private static final int KEY = 0x10;
    private static final int SUPERCLASS = 0x14;
    private static final int INTERFACES = 0x18;
    private static final int INSTANCE_SIZE = 0x1c;
    private static final int SLOTS_AND_DEPTH = 0x20;
    private static final int VTABLE = 0x24;
    private static final int CONSTRUCTOR = 0x28;

    private static final int ACC_INTERFACE = 0x200;
    private static final int ACC_ABSTRACT = 0x400;
    private static final int LINKED = 0x80000;
    private static final int DEFINED_AT_RUN_TIME = 0x800000;
    private static final int PRIMITIVE = 0x1000000;
    private static final int ARRAY = 0x2000000;
    private static final int EXPORTED = 0x80000000;

    // Records are made by the ROM builder and the kernel only.
    private Class() {
    }

    public static Class forName(String className) throws ClassNotFoundException {
        if (className.length() == 0 || className.indexOf('/') >= 0) {
            throw new ClassNotFoundException(className);
        }
        Class c = findLoaded(className);
        if (c == null) {
            throw new ClassNotFoundException(className);
        }
        ClassRuntime.initializeClass(c);
        return c;
    }

    /** The linked class of a dotted name, or null; NoClassDefFoundError for a class in error. */
    public static Class findLoaded(String name) {
        if (name == null) {
            throw new NullPointerException();
        }
        int key = ClassRegistry.keyOfName(name.replace('.', '/'), false);
        if (key == 0) {
            return null;
        }
        Class c = ClassRegistry.findClass(key);
        if (c == null) {
            return null;
        }
        if (c.instanceSize() < 0) {
            throw new NoClassDefFoundError();
        }
        return (c.flags() & LINKED) != 0 ? c : null;
    }

    /** The class registry that names a class: its defining registry, or the global one. */
    public static native Object registryOf(Class c);

    /** True for classes visible to application code (arrays by their innermost component). */
    public static boolean isSystemOrPublic(Class c) {
        while ((c.flags() & ARRAY) != 0) {
            c = c.superclassRecord();
        }
        return (c.flags() & (DEFINED_AT_RUN_TIME | EXPORTED)) != 0;
    }

    /** True when the class is linked. */
    public static boolean isLoaded(Class c) {
        return (c.flags() & LINKED) != 0;
    }

    public String getName() {
        int key = Intrinsic.getInt(this, KEY);
        if (key == 0) {
            return "UnnamedSystemClass";
        }
        return ClassRegistry.nameOfKey(registryOf(this), key);
    }

    public String toString() {
        if (isInterface()) {
            return "interface " + getName();
        }
        if (isPrimitive()) {
            return getName();
        }
        return "class " + getName();
    }

    public boolean isInterface() {
        return (flags() & ACC_INTERFACE) != 0;
    }

    public boolean isArray() {
        return (flags() & ARRAY) != 0;
    }

    public boolean isInstance(Object obj) {
        return obj != null && isAssignableFrom(Intrinsic.classOf(obj));
    }

    public boolean isAssignableFrom(Class cls) {
        if (cls == this) {
            return true;
        }
        if (cls == null) {
            throw new NullPointerException();
        }
        int targetFlags = flags();
        int sourceFlags = cls.flags();
        if (((targetFlags | sourceFlags) & PRIMITIVE) != 0) {
            return false;
        }
        Class targetSuper = superclassRecord();
        if (targetSuper == null) {
            // java.lang.Object
            return true;
        }
        if ((targetFlags & ARRAY) != 0) {
            return (sourceFlags & ARRAY) != 0 && targetSuper.isAssignableFrom(cls.superclassRecord());
        }
        if (cls.depth() > 1 && isAssignableFrom(cls.superclassRecord())) {
            return true;
        }
        if ((targetFlags & ACC_INTERFACE) != 0) {
            Class[] interfaces = (Class[]) Intrinsic.getObject(cls, INTERFACES);
            if (interfaces != null) {
                for (int i = 0; i < interfaces.length; i++) {
                    if (isAssignableFrom(interfaces[i])) {
                        return true;
                    }
                }
            }
        }
        return false;
    }

    /** isAssignableFrom as the native interface calls it. */
    public boolean ZarnKNI_IsAssignableFrom(Class cls) {
        return isAssignableFrom(cls);
    }

    /** isInstance as the native interface calls it. */
    public boolean ZarnKNI_IsInstance(Object obj) {
        return isInstance(obj);
    }

    public Object newInstance() throws InstantiationException, IllegalAccessException {
        if ((flags() & (ARRAY | PRIMITIVE | ACC_INTERFACE | ACC_ABSTRACT)) != 0) {
            throw new InstantiationException();
        }
        int constructor = Intrinsic.getInt(this, CONSTRUCTOR);
        if (constructor == 0) {
            throw new InstantiationException();
        }
        if (Intrinsic.getInt(this, VTABLE) == 0) {
            throw new IllegalAccessException();
        }
        Object instance = Heap.newObject(this);
        Kernel.callCode(constructor, instance);
        return instance;
    }

    public InputStream getResourceAsStream(String name) {
        if (name.length() > 0 && name.charAt(0) != '/') {
            // Relative to the class's package.
            String className = getName();
            int dot = className.lastIndexOf('.');
            if (dot >= 0) {
                name = className.substring(0, dot + 1).replace('.', '/') + name;
            }
        }
        try {
            name = StringUtil.normalizePath(name, null);
        } catch (IllegalArgumentException e) {
            // The name climbs above the root.
            return null;
        }
        if (name.length() > 0 && name.charAt(0) == '/') {
            name = name.substring(1);
        }
        ResourceFinder finder = ResourceFinder.getInstalled();
        return finder == null ? null : finder.getResourceAsStream(name);
    }

    int flags() {
        return Intrinsic.getInt(this, FLAGS);
    }

    // The superclass, or for an array class its component class; null for java.lang.Object and primitives.
    Class superclassRecord() {
        return (Class) Intrinsic.getObject(this, SUPERCLASS);
    }

    // Instance size in bytes with the header; a primitive type's element size; negative while in error.
    int instanceSize() {
        return Intrinsic.getInt(this, INSTANCE_SIZE);
    }

    boolean isPrimitive() {
        return (flags() & PRIMITIVE) != 0;
    }

    // The number of superclasses: signed low half of the slot-and-depth word.
    private int depth() {
        return (short) Intrinsic.getInt(this, SLOTS_AND_DEPTH);
    }
}
