package zarn.nopkg;

import java.util.TimeZone;

/** A time zone at a fixed offset from GMT, without daylight-saving time. */
public final class TimeZoneImpl extends TimeZone {
    // The month lengths of a common year; February has 29 days in leap years.
    private static final byte[] MONTH_LENGTHS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    private static final int MILLIS_PER_DAY = 86400000;
    private static final int MILLIS_PER_MINUTE = 60000;
    private static final int FIRST_GREGORIAN_YEAR = 1583;

    // null for a zone made from a custom ID: getID then builds the text from the offset.
    private String ID;
    // Minutes east of GMT.
    private int rawOffset;

    public TimeZoneImpl(String ID, int rawOffset) {
        this.ID = ID;
        this.rawOffset = rawOffset;
    }

    /** The raw offset, once the arguments describe a day that exists (AD or BC) in the calendar. */
    public int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis) {
        if (month < 0 || month > 11) {
            throw new IllegalArgumentException("Illegal month " + month);
        }
        int monthLength = MONTH_LENGTHS[month];
        if (month == 1 && era == 1 && isLeapYear(year)) {
            monthLength = 29;
        }
        if (era < 0 || era > 1 || day < 1 || day > monthLength || dayOfWeek < 1 || dayOfWeek > 7
            || millis < 0 || millis >= MILLIS_PER_DAY || monthLength < 28 || monthLength > 31) {
            throw new IllegalArgumentException();
        }
        return getRawOffset();
    }

    public int getRawOffset() {
        return rawOffset * MILLIS_PER_MINUTE;
    }

    public boolean useDaylightTime() {
        return false;
    }

    /** The ID given, or "GMT" + sign + hh + ':' + mm built from the offset (not stored). */
    public String getID() {
        if (ID != null) {
            return ID;
        }
        int minutes = rawOffset < 0 ? -rawOffset : rawOffset;
        StringBuffer b = new StringBuffer(9);
        b.append("GMT").append(rawOffset < 0 ? '-' : '+');
        appendTwoDigits(b, minutes / 60).append(':');
        return appendTwoDigits(b, minutes % 60).toString();
    }

    private static StringBuffer appendTwoDigits(StringBuffer b, int value) {
        return b.append((char) ('0' + value / 10)).append((char) ('0' + value % 10));
    }

    // Every fourth year; from 1583 on, a century year only when divisible by 400.
    private static boolean isLeapYear(int year) {
        if (year % 4 != 0) {
            return false;
        }
        return year < FIRST_GREGORIAN_YEAR || year % 100 != 0 || year % 400 == 0;
    }
}
