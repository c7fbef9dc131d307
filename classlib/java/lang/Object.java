package java.lang;

import zarn.nopkg.Monitor;
import zarn.nopkg.ObjectLock;
import zarn.nopkg.VMThread;
import zarn.vm.Intrinsic;

/** The root of the class hierarchy: identity, class and monitors. */
public class Object {
    // The longest wait in milliseconds whose microsecond count still fits a long.
    private static final long MAX_WAIT_MILLIS = 9223372036854775L;

    public Object() {
    }

    public int hashCode() {
        return ObjectLock.identityHash(this);
    }

    public boolean equals(Object obj) {
        return obj == this;
    }

    public String toString() {
        return getClass().getName() + "@" + Integer.toShiftRadixString(hashCode(), 4);
    }

    public final Class getClass() {
        return Intrinsic.classOf(this);
    }

    public final void notify() {
        if (!ObjectLock.holdsLock(this)) {
            throw new IllegalMonitorStateException();
        }
        // An object locked only thinly has no monitor and so no waiters.
        Monitor monitor = ObjectLock.getMonitor(this, false);
        if (monitor != null) {
            Monitor.notifyOne(monitor);
        }
    }

    public final void notifyAll() {
        if (!ObjectLock.holdsLock(this)) {
            throw new IllegalMonitorStateException();
        }
        Monitor monitor = ObjectLock.getMonitor(this, false);
        if (monitor != null) {
            Monitor.notifyAll(monitor);
        }
    }

    public final void wait() throws InterruptedException {
        waitMicros(0L);
    }

    public final void wait(long millis) throws InterruptedException {
        if (millis < 0) {
            throw new IllegalArgumentException();
        }
        if (millis > MAX_WAIT_MILLIS) {
            millis = MAX_WAIT_MILLIS;
        }
        waitMicros(millis * 1000);
    }

    public final void wait(long millis, int nanos) throws InterruptedException {
        if (millis < 0 || nanos < 0 || nanos >= 1000000) {
            throw new IllegalArgumentException();
        }
        if (millis > MAX_WAIT_MILLIS) {
            millis = MAX_WAIT_MILLIS;
            nanos = 0;
        }
        waitMicros(millis * 1000 + nanos / 1000);
    }

    // The ownership check, the wait itself (0: no time limit) and the interrupt check shared by the waits.
    private void waitMicros(long micros) throws InterruptedException {
        if (!ObjectLock.holdsLock(this)) {
            throw new IllegalMonitorStateException();
        }
        Monitor.wait(ObjectLock.getMonitor(this, true), micros, true);
        if (VMThread.interrupted()) {
            throw new InterruptedException();
        }
    }
}
