import java.io.IOException;

import javax.microedition.rms.RecordListener;
import javax.microedition.rms.RecordStore;

import zarn.nopkg.NativeFileConnection;
import zarn.nopkg.StorageFiles;
import zarn.nopkg.SuiteStorage;

// The RecordStore API: sharing and open counts, access between suites (decided for the
// suite that calls, whoever opened the store first), deleting, names, argument checks
// and listeners.
public class RecordStoreApi {
    static final String DIR = "/zarntest/rmsapi/";
    static final String A = DIR + "a";
    static final String B = DIR + "b";

    static final class Suites implements SuiteStorage {
        String current;
        int dropped;

        public String currentStoragePath() {
            return current;
        }

        public String storagePathOf(String vendor, String suiteName) {
            return vendor.equals("Vendor") && (suiteName.equals("a") || suiteName.equals("b")) ? DIR + suiteName : null;
        }

        public void callbackFailed(Throwable t) {
            dropped++;
        }
    }

    static final Suites suites = new Suites();

    // One step of a table: what it does, as the suite it runs for.
    abstract static class Step {
        final String name;
        final String suite;

        Step(String name, String suite) {
            this.name = name;
            this.suite = suite;
        }

        abstract Object run() throws Exception;
    }

    static RecordStore shared;

    public static void main(String[] args) throws Exception {
        prepare();
        StorageFiles.setSuiteStorage(suites);
        sharing();
        access();
        deleting();
        arguments();
        listeners();
    }

    static void sharing() throws Exception {
        System.out.println("-- sharing");
        suites.current = A;
        RecordStore one = RecordStore.openRecordStore("shared", true);
        final RecordStore two = RecordStore.openRecordStore("shared", false);
        one.addRecord(new byte[] {1}, 0, 1);
        System.out.println("same object " + (one == two));
        one.closeRecordStore();
        System.out.println("after one close: open " + two.isOpen() + ", records " + two.getNumRecords());
        two.closeRecordStore();
        System.out.println("after two closes: open " + two.isOpen());
        report("records of a closed store", new Step("", A) {
            Object run() throws Exception {
                return new Integer(two.getNumRecords());
            }
        });
    }

    // A store of suite a that b may read but not write, a private store of a, a store
    // of a that anyone may write. Each row runs as one suite, with the stores opened in
    // the order given.
    static void access() throws Exception {
        System.out.println("-- access between suites");
        suites.current = A;
        RecordStore.openRecordStore("readable", true, RecordStore.AUTHMODE_ANY, false).closeRecordStore();
        RecordStore.openRecordStore("private", true).closeRecordStore();
        RecordStore.openRecordStore("writable", true, RecordStore.AUTHMODE_ANY, true).closeRecordStore();
        RecordStore kept = RecordStore.openRecordStore("readable", false, RecordStore.AUTHMODE_ANY, true);
        System.out.println("reopened with another authmode, b may write: " + writes(kept, B));
        kept.closeRecordStore();
        String[][] rows = {
            {"readable", "b", "b"},
            {"readable", "a", "b"},
            {"readable", "b", "a"},
            {"private", "b", "b"},
            {"private", "a", "b"},
            {"writable", "a", "b"},
        };
        for (int i = 0; i < rows.length; i++) {
            String store = rows[i][0];
            String first = DIR + rows[i][1];
            String writer = DIR + rows[i][2];
            StringBuffer line = new StringBuffer(store + ", opened by " + rows[i][1] + " first, written by "
                + rows[i][2] + ": ");
            RecordStore firstOpen = null;
            RecordStore other = null;
            try {
                firstOpen = openAs(first, store);
                other = openAs(first.equals(A) ? B : A, store);
                suites.current = writer;
                line.append("reads " + (firstOpen.getRecordIDs() != null) + ", writes " + writes(firstOpen, writer));
            } catch (Exception e) {
                line.append(e.getClass().getName());
            }
            suites.current = A;
            if (other != null) {
                other.closeRecordStore();
            }
            if (firstOpen != null) {
                firstOpen.closeRecordStore();
            }
            System.out.println(line);
        }
        suites.current = B;
        report("b sets the mode of a's store", new Step("", B) {
            Object run() throws Exception {
                RecordStore rs = RecordStore.openRecordStore("writable", "Vendor", "a");
                try {
                    rs.setMode(RecordStore.AUTHMODE_PRIVATE, true);
                    return "done";
                } finally {
                    rs.closeRecordStore();
                }
            }
        });
    }

    // Opens a's store as the given suite (b by vendor and suite name).
    static RecordStore openAs(String suite, String store) throws Exception {
        suites.current = suite;
        return suite.equals(A) ? RecordStore.openRecordStore(store, false)
            : RecordStore.openRecordStore(store, "Vendor", "a");
    }

    static String writes(RecordStore rs, String suite) throws Exception {
        String saved = suites.current;
        suites.current = suite;
        try {
            rs.addRecord(new byte[] {2}, 0, 1);
            return "yes";
        } catch (SecurityException e) {
            return "SecurityException";
        } finally {
            suites.current = saved;
        }
    }

    static void deleting() throws Exception {
        System.out.println("-- deleting");
        suites.current = A;
        RecordStore rs = RecordStore.openRecordStore("busy", true);
        rs.addRecord(new byte[] {9}, 0, 1);
        report("delete while open", new Step("", A) {
            Object run() throws Exception {
                RecordStore.deleteRecordStore("busy");
                return "deleted";
            }
        });
        rs.closeRecordStore();
        rs = RecordStore.openRecordStore("busy", false);
        System.out.println("still there: " + rs.getRecord(1)[0]);
        rs.closeRecordStore();
        RecordStore.deleteRecordStore("busy");
        report("open deleted store", new Step("", A) {
            Object run() throws Exception {
                return RecordStore.openRecordStore("busy", false);
            }
        });
        report("delete missing store", new Step("", A) {
            Object run() throws Exception {
                RecordStore.deleteRecordStore("busy");
                return "deleted";
            }
        });
        suites.current = DIR + "empty";
        System.out.println("stores of a suite without any: " + RecordStore.listRecordStores());
    }

    static void arguments() throws Exception {
        System.out.println("-- arguments");
        suites.current = A;
        shared = RecordStore.openRecordStore("args", true);
        final String name33 = "abcdefghijklmnopqrstuvwxyz0123456";
        int filesBefore = NativeFileConnection.list(A + "_d").size();
        Step[] steps = {
            new Step("33-character name", A) {
                Object run() throws Exception {
                    return RecordStore.openRecordStore(name33, true);
                }
            },
            new Step("empty name", A) {
                Object run() throws Exception {
                    return RecordStore.openRecordStore("", true);
                }
            },
            new Step("authmode 2", A) {
                Object run() throws Exception {
                    return RecordStore.openRecordStore("x", true, 2, true);
                }
            },
            new Step("null vendor", A) {
                Object run() throws Exception {
                    return RecordStore.openRecordStore("x", null, "a");
                }
            },
            new Step("suite not installed", A) {
                Object run() throws Exception {
                    return RecordStore.openRecordStore("x", "Vendor", "zz");
                }
            },
            new Step("add beyond the array", A) {
                Object run() throws Exception {
                    return new Integer(shared.addRecord(new byte[10], 5, 10));
                }
            },
            new Step("add negative length", A) {
                Object run() throws Exception {
                    return new Integer(shared.addRecord(new byte[10], 0, -1));
                }
            },
            new Step("add nothing from null", A) {
                Object run() throws Exception {
                    int id = shared.addRecord(null, 0, 0);
                    return "id " + id + ", record " + shared.getRecord(id) + ", size " + shared.getRecordSize(id);
                }
            },
            new Step("set from null", A) {
                Object run() throws Exception {
                    shared.setRecord(1, null, 0, 1);
                    return "done";
                }
            },
            new Step("record 0", A) {
                Object run() throws Exception {
                    return shared.getRecord(0);
                }
            },
            new Step("record 7", A) {
                Object run() throws Exception {
                    return shared.getRecord(7);
                }
            },
            new Step("copy into a short array", A) {
                Object run() throws Exception {
                    int id = shared.addRecord(new byte[8], 0, 8);
                    return new Integer(shared.getRecord(id, new byte[8], 1));
                }
            },
        };
        for (int i = 0; i < steps.length; i++) {
            report(steps[i].name, steps[i]);
        }
        System.out.println("files touched: " + (NativeFileConnection.list(A + "_d").size() - filesBefore));
        int version = shared.getVersion();
        shared.setRecord(1, new byte[] {1, 2}, 0, 2);
        shared.deleteRecord(1);
        System.out.println("version +" + (shared.getVersion() - version) + ", next id " + shared.getNextRecordID());
        shared.closeRecordStore();
    }

    static void listeners() throws Exception {
        System.out.println("-- listeners");
        suites.current = A;
        final StringBuffer heard = new StringBuffer();
        RecordStore rs = RecordStore.openRecordStore("heard", true);
        RecordListener thrower = new RecordListener() {
            public void recordAdded(RecordStore s, int id) {
                throw new RuntimeException("listener failed");
            }

            public void recordChanged(RecordStore s, int id) {
                throw new IllegalStateException();
            }

            public void recordDeleted(RecordStore s, int id) {
                throw new Error();
            }
        };
        RecordListener writer = new RecordListener() {
            public void recordAdded(RecordStore s, int id) {
                heard.append(" added " + id);
            }

            public void recordChanged(RecordStore s, int id) {
                heard.append(" changed " + id);
            }

            public void recordDeleted(RecordStore s, int id) {
                heard.append(" deleted " + id);
            }
        };
        rs.addRecordListener(thrower);
        rs.addRecordListener(writer);
        rs.addRecordListener(writer);
        int id = rs.addRecord(new byte[3], 0, 3);
        rs.setRecord(id, new byte[1], 0, 1);
        rs.deleteRecord(id);
        rs.removeRecordListener(writer);
        rs.addRecord(new byte[3], 0, 3);
        System.out.println("heard:" + heard + "; dropped " + suites.dropped);
        rs.closeRecordStore();
    }

    static void report(String what, Step step) {
        String saved = suites.current;
        suites.current = step.suite;
        String result;
        try {
            Object r = step.run();
            result = r instanceof RecordStore ? "opened" : String.valueOf(r);
        } catch (Throwable t) {
            result = t.getClass().getName();
        }
        suites.current = saved;
        System.out.println(what + ": " + result);
    }

    static void prepare() {
        mkdirs(DIR);
        mkdirs(StorageFiles.baseDir());
        StorageFiles.deleteTree(DIR, false);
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
