// A producer and a consumer hand 100,000 numbered items through a small ring buffer guarded by
// wait and notifyAll; the consumer checks that every item arrives once and in order. A second
// round uses two producers and two consumers and checks by a tally that none is lost or
// delivered twice.
public class ProducerConsumer {
    static final int ITEMS = 100000;

    static class Ring {
        final int[] slots;
        int head;
        int count;
        int waits;

        Ring(int size) {
            slots = new int[size];
        }

        synchronized void put(int v) throws InterruptedException {
            while (count == slots.length) {
                waits++;
                wait();
            }
            slots[(head + count) % slots.length] = v;
            count++;
            notifyAll();
        }

        synchronized int take() throws InterruptedException {
            while (count == 0) {
                waits++;
                wait();
            }
            int v = slots[head];
            head = (head + 1) % slots.length;
            count--;
            notifyAll();
            return v;
        }
    }

    static void oneToOne(int size) throws InterruptedException {
        final Ring ring = new Ring(size);
        final int[] result = new int[3];
        Thread producer = new Thread(new Runnable() {
            public void run() {
                try {
                    for (int i = 0; i < ITEMS; i++) {
                        ring.put(i);
                    }
                } catch (InterruptedException e) {
                    result[2] = -1;
                }
            }
        });
        Thread consumer = new Thread(new Runnable() {
            public void run() {
                try {
                    int outOfOrder = 0;
                    for (int i = 0; i < ITEMS; i++) {
                        if (ring.take() != i) {
                            outOfOrder++;
                        }
                        result[0]++;
                    }
                    result[1] = outOfOrder;
                } catch (InterruptedException e) {
                    result[2] = -1;
                }
            }
        });
        // The consumer starts first and the producer only once the consumer waits on the empty
        // ring, so that at least one wait and its notify happen however the threads are
        // scheduled.
        consumer.start();
        while (!hasWaited(ring)) {
            Thread.sleep(1);
        }
        producer.start();
        producer.join();
        consumer.join();
        System.out.println("ring of " + size + ": received " + result[0] + ", out of order " + result[1]
            + ", left in ring " + ring.count + ", interrupted " + result[2] + ", someone waited "
            + (ring.waits > 0));
    }

    static boolean hasWaited(Ring ring) {
        synchronized (ring) {
            return ring.waits > 0;
        }
    }

    static void manyToMany() throws InterruptedException {
        final Ring ring = new Ring(4);
        final int producers = 2;
        final int consumers = 2;
        final int perProducer = 20000;
        final byte[] seen = new byte[producers * perProducer];
        final int[] duplicates = new int[1];
        Thread[] threads = new Thread[producers + consumers];
        for (int p = 0; p < producers; p++) {
            final int base = p * perProducer;
            threads[p] = new Thread(new Runnable() {
                public void run() {
                    try {
                        for (int i = 0; i < perProducer; i++) {
                            ring.put(base + i);
                        }
                    } catch (InterruptedException e) {
                    }
                }
            });
        }
        for (int c = 0; c < consumers; c++) {
            threads[producers + c] = new Thread(new Runnable() {
                public void run() {
                    try {
                        for (int i = 0; i < producers * perProducer / consumers; i++) {
                            int v = ring.take();
                            synchronized (seen) {
                                if (seen[v] != 0) {
                                    duplicates[0]++;
                                }
                                seen[v] = 1;
                            }
                        }
                    } catch (InterruptedException e) {
                    }
                }
            });
        }
        for (int i = 0; i < threads.length; i++) {
            threads[i].start();
        }
        for (int i = 0; i < threads.length; i++) {
            threads[i].join();
        }
        int missing = 0;
        for (int i = 0; i < seen.length; i++) {
            if (seen[i] == 0) {
                missing++;
            }
        }
        System.out.println("two producers, two consumers: " + seen.length + " items, missing " + missing
            + ", duplicates " + duplicates[0]);
    }

    public static void main(String[] args) throws InterruptedException {
        oneToOne(1);
        oneToOne(16);
        manyToMany();
    }
}
