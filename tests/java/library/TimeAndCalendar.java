import java.util.Calendar;
import java.util.Date;
import java.util.TimeZone;

/**
 * Fixed-offset time zones and their IDs, Date's text in GMT, and the calendar: the change
 * from the Julian to the Gregorian calendar in October 1582, leap years, lenient fields
 * rolling over (in 64-bit arithmetic, so large hour and minute values do not wrap), the
 * 12-hour fields and times before 1970.
 */
public class TimeAndCalendar {
    static String name(Throwable t) {
        String n = t.getClass().getName();
        return n.substring(n.lastIndexOf('.') + 1);
    }

    static String zone(TimeZone z) {
        return z.getID() + " (" + z.getRawOffset() / 60000 + " min)";
    }

    static void zones() {
        TimeZone gmt = TimeZone.getTimeZone("GMT");
        System.out.println("GMT: " + zone(gmt) + " again the same " + (TimeZone.getTimeZone("GMT") == gmt)
            + " daylight " + gmt.useDaylightTime());
        String[] ids = {"GMT+5", "GMT-0530", "GMT+05:30", "GMT+5:30", "GMT+123", "GMT-23:59", "GMT+0", "GMT+5:3",
            "GMT+24", "GMT5", "GMT+", "GMT+1:234", "GMT+12345", "GMT*05", "GMT+-5", "GMT+ab", "GMT+0960", "UTC", "gmt+5",
            "GMT+05:30x"};
        for (int i = 0; i < ids.length; i++) {
            TimeZone z = TimeZone.getTimeZone(ids[i]);
            System.out.println(ids[i] + " -> " + (z == gmt ? "the GMT zone" : zone(z) + ", new zone "
                + (z != TimeZone.getTimeZone(ids[i]))));
        }
        try {
            TimeZone.getTimeZone(null);
        } catch (NullPointerException e) {
            System.out.println("null ID " + name(e));
        }
        String[] available = TimeZone.getAvailableIDs();
        System.out.println("available " + available.length + " " + available[0] + ", cached "
            + (available == TimeZone.getAvailableIDs()));
        System.out.println("default " + TimeZone.getDefault().getID() + " cached "
            + (TimeZone.getDefault() == TimeZone.getDefault()));

        // era, year, month, day, day of week, milliseconds
        int[][] offsets = {
            {1, 2008, 1, 29, 6, 0}, {1, 2000, 1, 29, 3, 0}, {1, 1500, 1, 29, 1, 0}, {1, 1900, 1, 29, 5, 0},
            {1, 2007, 1, 29, 5, 0}, {1, 2007, 3, 31, 1, 0}, {1, 2007, 12, 1, 1, 0}, {1, 2007, -1, 1, 1, 0},
            {0, 2008, 1, 29, 6, 0}, {0, 2008, 1, 28, 6, 0}, {2, 2007, 0, 1, 1, 0}, {1, 2007, 0, 0, 1, 0},
            {1, 2007, 0, 1, 0, 0}, {1, 2007, 0, 1, 8, 0}, {1, 2007, 0, 1, 7, 86399999}, {1, 2007, 0, 1, 7, 86400000},
            {1, 2007, 0, 1, 7, -1},
        };
        TimeZone plus = TimeZone.getTimeZone("GMT+01:00");
        for (int i = 0; i < offsets.length; i++) {
            int[] o = offsets[i];
            StringBuffer label = new StringBuffer("getOffset");
            for (int j = 0; j < o.length; j++) {
                label.append(' ').append(o[j]);
            }
            try {
                System.out.println(label + ": " + plus.getOffset(o[0], o[1], o[2], o[3], o[4], o[5]));
            } catch (IllegalArgumentException e) {
                System.out.println(label + ": " + name(e) + " " + e.getMessage());
            }
        }
    }

    static void dates() {
        long[] times = {0, 1199610303000L, -1, 951782400000L, 253402300799999L, -12219292800000L, -12219292800001L,
            -62135769600000L, -62198755200000L, -62230291200000L};
        for (int i = 0; i < times.length; i++) {
            System.out.println(times[i] + ": " + new Date(times[i]));
        }
        Date a = new Date(1234567890123L);
        Date b = new Date(1234567890123L);
        System.out.println("hash of 0 " + new Date(0).hashCode() + ", equal " + a.equals(b) + " hashes "
            + (a.hashCode() == b.hashCode()) + " " + a.hashCode() + ", not equal to " + a.equals(new Date(1))
            + " " + a.equals(null) + " " + a.equals("x"));
        a.setTime(-1);
        System.out.println("setTime(-1): " + a.getTime() + " hash " + a.hashCode());
    }

    static Calendar gmt(long time) {
        Calendar c = Calendar.getInstance(TimeZone.getTimeZone("GMT"));
        c.setTime(new Date(time));
        return c;
    }

    static String fields(Calendar c) {
        return c.get(Calendar.YEAR) + "-" + (c.get(Calendar.MONTH) + 1) + "-" + c.get(Calendar.DAY_OF_MONTH) + " day "
            + c.get(Calendar.DAY_OF_WEEK) + " " + c.get(Calendar.HOUR_OF_DAY) + ":" + c.get(Calendar.MINUTE) + ":"
            + c.get(Calendar.SECOND) + "." + c.get(Calendar.MILLISECOND) + " (" + c.get(Calendar.HOUR) + " "
            + (c.get(Calendar.AM_PM) == Calendar.AM ? "AM" : "PM") + ") = " + c.getTime().getTime();
    }

    static Calendar date(int year, int month, int day) {
        Calendar c = gmt(0);
        c.set(Calendar.YEAR, year);
        c.set(Calendar.MONTH, month);
        c.set(Calendar.DAY_OF_MONTH, day);
        return c;
    }

    static void calendars() {
        System.out.println("time 0: " + fields(gmt(0)));
        Calendar oct4 = date(1582, Calendar.OCTOBER, 4);
        System.out.println("1582-10-04: " + fields(oct4));
        System.out.println("the day after: " + fields(gmt(oct4.getTime().getTime() + 86400000L)));
        System.out.println("1582-10-10 in the gap: " + fields(date(1582, Calendar.OCTOBER, 10)));
        System.out.println("1582-10-15: " + fields(date(1582, Calendar.OCTOBER, 15)));
        System.out.println("1500-02-29 (Julian leap year): " + fields(date(1500, Calendar.FEBRUARY, 29)));
        System.out.println("2024-02-29: " + fields(date(2024, Calendar.FEBRUARY, 29)));
        System.out.println("2000-03-01: " + fields(date(2000, Calendar.MARCH, 1)));
        Calendar feb28 = date(1900, Calendar.FEBRUARY, 28);
        System.out.println("after 1900-02-28: " + fields(gmt(feb28.getTime().getTime() + 86400000L)));
        System.out.println("1900-02-29 rolls over: " + fields(date(1900, Calendar.FEBRUARY, 29)));

        Calendar c = date(2000, Calendar.JANUARY, 15);
        c.set(Calendar.MONTH, 13);
        System.out.println("month 13 of 2000-01-15: " + fields(c));
        c = date(2001, Calendar.MARCH, 20);
        c.set(Calendar.DAY_OF_MONTH, 0);
        System.out.println("day 0 of March 2001: " + fields(c));
        c = date(2000, Calendar.MARCH, 1);
        c.set(Calendar.MONTH, -1);
        System.out.println("month -1 of 2000: " + fields(c));

        c = gmt(0);
        c.set(Calendar.AM_PM, Calendar.PM);
        c.set(Calendar.HOUR, 3);
        System.out.println("HOUR 3 PM: " + fields(c));
        c.set(Calendar.HOUR_OF_DAY, 9);
        c.set(Calendar.AM_PM, Calendar.PM);
        System.out.println("HOUR_OF_DAY 9 set with PM: " + fields(c));

        // Values whose milliseconds exceed 32 bits roll over into days.
        c = date(2000, Calendar.JANUARY, 1);
        c.set(Calendar.MINUTE, 3000000);
        System.out.println("minute 3,000,000 of 2000-01-01: " + fields(c));
        c = date(2000, Calendar.JANUARY, 1);
        c.set(Calendar.HOUR_OF_DAY, 1000000);
        System.out.println("hour 1,000,000 of 2000-01-01: " + fields(c));
        c = date(2000, Calendar.JANUARY, 1);
        c.set(Calendar.SECOND, -2000000000);
        System.out.println("second -2,000,000,000 of 2000-01-01: " + fields(c));
        c = date(2000, Calendar.JANUARY, 1);
        c.set(Calendar.MILLISECOND, Integer.MAX_VALUE);
        System.out.println("millisecond 2^31-1 of 2000-01-01: " + fields(c));

        System.out.println("time -1: " + fields(gmt(-1)));
        System.out.println("time -86400001: " + fields(gmt(-86400001L)));
        System.out.println("time -62198755200000: " + fields(gmt(-62198755200000L)));

        Calendar india = Calendar.getInstance(TimeZone.getTimeZone("GMT+05:30"));
        india.setTime(new Date(0));
        System.out.println("time 0 in GMT+05:30: " + fields(india) + " zone " + india.getTimeZone().getID());
        india.set(Calendar.HOUR_OF_DAY, 2);
        System.out.println("hour 2 there: " + fields(india));
        india.setTimeZone(TimeZone.getTimeZone("GMT-10"));
        System.out.println("moved to GMT-10: " + fields(india));
        Calendar west = Calendar.getInstance(india.getTimeZone());
        west.setTime(india.getTime());
        Calendar gmt = gmt(india.getTime().getTime());
        System.out.println("equal in the same zone " + west.equals(india) + ", in an equal zone "
            + Calendar.getInstance(TimeZone.getTimeZone("GMT-10")).equals(india) + ", in another " + gmt.equals(india)
            + ", before " + gmt.before(gmt(1)) + " " + gmt(1).before(gmt) + ", after " + gmt(1).after(gmt)
            + ", not a calendar " + gmt.before(new Date(1)) + " " + gmt.after("x"));
        try {
            gmt.get(15);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("get(15) " + name(e));
        }
        try {
            gmt.set(-1, 3);
        } catch (ArrayIndexOutOfBoundsException e) {
            System.out.println("set(-1, 3) " + name(e));
        }
        System.out.println("default calendar zone " + Calendar.getInstance().getTimeZone().getID());
    }

    public static void main(String[] args) {
        zones();
        dates();
        calendars();
    }
}
