import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.util.Vector;

import zarn.nopkg.BinaryOutputStream;
import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.StorageFiles;

// The file functions at the limits of a device path (258 characters, 257 for the
// free-space query and listings, 259 for a name check), listing by prefix, renaming onto
// an existing name, and growing a file by seeking past its end.
public class FilePaths {
    static final String DIR = "/zarntest/paths/";

    // One file function tried on a path; answers whether it worked.
    abstract static class Function {
        final String name;
        final int limit;

        Function(String name, int limit) {
            this.name = name;
            this.limit = limit;
        }

        abstract boolean run(String path) throws IOException;
    }

    public static void main(String[] args) throws Exception {
        mkdirs(DIR);
        StorageFiles.deleteTree(DIR, false);
        limits();
        listing();
        renaming();
        seekingPastTheEnd();
    }

    // Every function works on a path of its longest length and fails on one character
    // more. The functions that need an existing file get one of each length made (a
    // path the back end refuses cannot be made, so those fail as well).
    static void limits() throws Exception {
        System.out.println("-- path limits");
        final String dir = DIR + repeat('d', 100) + "/";
        mkdirs(dir);
        Function[] functions = {
            new Function("create", 258) {
                boolean run(String p) throws IOException {
                    write(p, "x");
                    return true;
                }
            },
            new Function("kind", 258) {
                boolean run(String p) {
                    return NativeFileConnection.kindOf(p) == NativeFileConnection.KIND_FILE;
                }
            },
            new Function("size", 258) {
                boolean run(String p) throws IOException {
                    return NativeFileConnection.sizeOf(p) == 1;
                }
            },
            new Function("read", 258) {
                boolean run(String p) throws IOException {
                    InputStream in = NativeFileConnection.openInputStream(p);
                    if (in == null) {
                        return false;
                    }
                    boolean ok = in.read() == 'x';
                    in.close();
                    return ok;
                }
            },
            new Function("last modified", 258) {
                boolean run(String p) {
                    return NativeFileConnection.lastModified(p) > 0;
                }
            },
            new Function("can read", 258) {
                boolean run(String p) {
                    return NativeFileConnection.canRead(p);
                }
            },
            new Function("hide", 258) {
                boolean run(String p) {
                    return NativeFileConnection.setHidden(p, true) == 0 && NativeFileConnection.isHidden(p);
                }
            },
            new Function("write-protect", 258) {
                boolean run(String p) {
                    boolean ok = NativeFileConnection.setWritable(p, false) == 0 && !NativeFileConnection.canWrite(p);
                    return ok && NativeFileConnection.setWritable(p, true) == 0 && NativeFileConnection.canWrite(p);
                }
            },
            new Function("readable", 258) {
                boolean run(String p) {
                    return NativeFileConnection.setReadable(p, true) == 0;
                }
            },
            new Function("total size", 258) {
                boolean run(String p) throws IOException {
                    return NativeFileConnection.totalSize(p) > 0;
                }
            },
            new Function("free space", 257) {
                boolean run(String p) throws IOException {
                    return NativeFileConnection.availableSize(p) > 0;
                }
            },
            new Function("list", 257) {
                boolean run(String p) throws IOException {
                    return NativeFileConnection.list(p).contains(p);
                }
            },
            new Function("access", 258) {
                boolean run(String p) {
                    return NativeFileConnection.accessModeOf(p) == NativeFileConnection.READ_WRITE;
                }
            },
            new Function("name check", 259) {
                boolean run(String p) {
                    return NativeFileConnection.checkName(p, NativeFileConnection.KIND_FILE);
                }
            },
            new Function("rename", 258) {
                boolean run(String p) throws IOException {
                    String other = p.substring(0, p.length() - 1) + "r";
                    NativeFileConnection.rename(p, other);
                    NativeFileConnection.rename(other, p);
                    return true;
                }
            },
            new Function("delete", 258) {
                boolean run(String p) throws IOException {
                    NativeFileConnection.delete(p);
                    return !NativeFileConnection.fileExists(p);
                }
            },
            new Function("make directory", 258) {
                boolean run(String p) throws IOException {
                    NativeFileConnection.mkdir(p);
                    boolean made = NativeFileConnection.kindOf(p) == NativeFileConnection.KIND_DIRECTORY;
                    NativeFileConnection.delete(p);
                    return made;
                }
            },
        };
        String[] paths = new String[261];
        for (int n = 257; n <= 260; n++) {
            paths[n] = dir + repeat('f', n - dir.length());
            try {
                write(paths[n], "x");
            } catch (IOException e) {
                // Too long to make.
            }
        }
        for (int i = 0; i < functions.length; i++) {
            Function f = functions[i];
            System.out.println(f.name + ": " + f.limit + " " + works(f, paths[f.limit]) + ", " + (f.limit + 1) + " "
                + works(f, paths[f.limit + 1]));
        }
    }

    static String works(Function f, String path) {
        try {
            return f.run(path) ? "works" : "fails";
        } catch (IOException e) {
            return "fails";
        }
    }

    static void listing() throws Exception {
        System.out.println("-- listing");
        String d = DIR + "dir/";
        NativeFileConnection.mkdir(d);
        write(d + "abc.txt", "1");
        NativeFileConnection.mkdir(d + "abd/");
        write(d + "abd/inner", "2");
        write(d + "xyz", "3");
        String[][] cases = {{d + "ab", "all"}, {d, "all"}, {d, "files"}, {d + "q", "all"}};
        for (int i = 0; i < cases.length; i++) {
            Vector v = NativeFileConnection.listFiles(cases[i][0], cases[i][1].equals("files"));
            System.out.println(cases[i][0].substring(DIR.length()) + " " + cases[i][1] + ": " + sorted(v));
        }
        try {
            NativeFileConnection.listFiles(DIR + "missing/", false);
            System.out.println("missing directory: listed");
        } catch (IOException e) {
            System.out.println("missing directory: IOException " + e.getMessage().substring(DIR.length()));
        }
    }

    static void renaming() throws Exception {
        System.out.println("-- renaming onto an existing name");
        write(DIR + "one", "first");
        write(DIR + "two", "second");
        try {
            NativeFileConnection.rename(DIR + "one", DIR + "two");
            System.out.println("renamed");
        } catch (IOException e) {
            System.out.println("IOException " + e.getMessage().substring(DIR.length()));
        }
        System.out.println("one: " + read(DIR + "one") + ", two: " + read(DIR + "two"));
        StorageFiles.rename(DIR + "one", DIR + "two");
        System.out.println("replacing rename: one " + NativeFileConnection.fileExists(DIR + "one") + ", two: "
            + read(DIR + "two"));
    }

    static void seekingPastTheEnd() throws Exception {
        System.out.println("-- seeking past the end");
        String p = DIR + "grow";
        write(p, "12345");
        BinaryOutputStream out = NativeFileConnection.openOutputStream(p);
        out.seek(1005);
        System.out.println("size after seeking 1000 past the end: " + NativeFileConnection.sizeOf(p));
        out.write('z');
        out.close();
        byte[] b = bytes(p);
        int zeros = 0;
        for (int i = 5; i < 1005; i++) {
            zeros += b[i] == 0 ? 1 : 0;
        }
        System.out.println("size " + b.length + ", zeros in the gap " + zeros + ", last " + (char) b[1005]);
    }

    // --- Helpers ---

    static void write(String path, String text) throws IOException {
        OutputStream out = StorageFiles.openOutput(path);
        byte[] b = text.getBytes();
        out.write(b, 0, b.length);
        out.close();
    }

    static String read(String path) throws IOException {
        return new String(bytes(path));
    }

    static byte[] bytes(String path) throws IOException {
        NativeFileConnection c = NativeFileConnection.open(path, NativeFileConnection.READ, 0);
        byte[] b = new byte[(int) c.getLength()];
        int done = 0;
        while (done < b.length) {
            int n = c.readAt(done, b, done, b.length - done);
            if (n <= 0) {
                break;
            }
            done += n;
        }
        c.close();
        return b;
    }

    // The names below DIR, sorted (listings come in the file system's order).
    static String sorted(Vector v) {
        String[] names = new String[v.size()];
        v.copyInto(names);
        for (int i = 1; i < names.length; i++) {
            for (int j = i; j > 0 && names[j - 1].compareTo(names[j]) > 0; j--) {
                String t = names[j];
                names[j] = names[j - 1];
                names[j - 1] = t;
            }
        }
        StringBuffer s = new StringBuffer("[");
        for (int i = 0; i < names.length; i++) {
            s.append(i == 0 ? "" : " ").append(names[i].substring(DIR.length()));
        }
        return s.append(']').toString();
    }

    static String repeat(char c, int n) {
        StringBuffer s = new StringBuffer();
        for (int i = 0; i < n; i++) {
            s.append(c);
        }
        return s.toString();
    }

    static void mkdirs(String path) {
        for (int i = path.indexOf('/', 1); i > 0; i = path.indexOf('/', i + 1)) {
            try {
                NativeFileConnection.mkdir(path.substring(0, i + 1));
            } catch (IOException e) {
                // Already there.
            }
        }
    }
}
