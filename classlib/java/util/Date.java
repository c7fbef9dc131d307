package java.util;

/** A time in milliseconds since 1970-01-01 00:00 UTC, printed in a fixed English form. */
public class Date {
    private static final String DAY_NAMES = "Sun Mon Tue Wed Thu Fri Sat ";
    private static final String MONTH_NAMES = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec ";

    private long time;

    public Date() {
        time = System.currentTimeMillis();
    }

    public Date(long date) {
        time = date;
    }

    public long getTime() {
        return time;
    }

    public void setTime(long time) {
        this.time = time;
    }

    public boolean equals(Object obj) {
        return obj == this || obj instanceof Date && ((Date) obj).getTime() == getTime();
    }

    public int hashCode() {
        return (int) time ^ (int) (time >> 32);
    }

    /** The form "Sun Jan 06 09:05:03 GMT 2008", in the default time zone. */
    public String toString() {
        Calendar calendar = Calendar.getInstance();
        calendar.setTime(this);
        StringBuffer b = new StringBuffer(32);
        int day = calendar.get(Calendar.DAY_OF_WEEK) - 1;
        b.append(DAY_NAMES.substring(day * 4, day * 4 + 4));
        int month = calendar.get(Calendar.MONTH);
        b.append(MONTH_NAMES.substring(month * 4, month * 4 + 4));
        appendTwoDigits(b, calendar.get(Calendar.DAY_OF_MONTH)).append(' ');
        appendTwoDigits(b, calendar.get(Calendar.HOUR_OF_DAY)).append(':');
        appendTwoDigits(b, calendar.get(Calendar.MINUTE)).append(':');
        appendTwoDigits(b, calendar.get(Calendar.SECOND)).append(' ');
        b.append(calendar.getTimeZone().getID()).append(' ');
        int year = calendar.get(Calendar.YEAR);
        b.append(year < 0 ? -year : year);
        return b.toString();
    }

    // A leading '0' below 10.
    private static StringBuffer appendTwoDigits(StringBuffer b, int value) {
        if (value < 10) {
            b.append('0');
        }
        return b.append(value);
    }
}
