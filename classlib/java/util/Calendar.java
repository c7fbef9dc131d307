package java.util;

import zarn.nopkg.CalendarImpl;

/**
 * Converts between a time in milliseconds and calendar fields in a time zone.
 * Fields are computed lazily: setting a field invalidates the time, reading a
 * field recomputes what is invalid.
 */
public abstract class Calendar {
    public static final int YEAR = 1;
    public static final int MONTH = 2;
    public static final int DATE = 5;
    public static final int DAY_OF_MONTH = 5;
    public static final int DAY_OF_WEEK = 7;
    public static final int AM_PM = 9;
    public static final int HOUR = 10;
    public static final int HOUR_OF_DAY = 11;
    public static final int MINUTE = 12;
    public static final int SECOND = 13;
    public static final int MILLISECOND = 14;

    public static final int SUNDAY = 1;
    public static final int MONDAY = 2;
    public static final int TUESDAY = 3;
    public static final int WEDNESDAY = 4;
    public static final int THURSDAY = 5;
    public static final int FRIDAY = 6;
    public static final int SATURDAY = 7;

    public static final int JANUARY = 0;
    public static final int FEBRUARY = 1;
    public static final int MARCH = 2;
    public static final int APRIL = 3;
    public static final int MAY = 4;
    public static final int JUNE = 5;
    public static final int JULY = 6;
    public static final int AUGUST = 7;
    public static final int SEPTEMBER = 8;
    public static final int OCTOBER = 9;
    public static final int NOVEMBER = 10;
    public static final int DECEMBER = 11;

    public static final int AM = 0;
    public static final int PM = 1;

    private static final int FIELD_COUNT = 15;

    protected long time;
    protected int[] fields;
    protected boolean[] isSet;
    private boolean timeValid;
    private boolean fieldsValid;
    private TimeZone zone;

    protected Calendar() {
        fields = new int[FIELD_COUNT];
        isSet = new boolean[FIELD_COUNT];
        zone = TimeZone.getDefault();
        setTimeInMillis(System.currentTimeMillis());
    }

    public static Calendar getInstance() {
        return new CalendarImpl();
    }

    public static Calendar getInstance(TimeZone zone) {
        Calendar calendar = new CalendarImpl();
        calendar.setTimeZone(zone);
        return calendar;
    }

    /** Sets every field from the time in the calendar's zone. */
    protected abstract void computeFields();

    /** Sets the time from the fields and normalises the date fields. */
    protected abstract void computeTime();

    protected long getTimeInMillis() {
        complete();
        return time;
    }

    protected void setTimeInMillis(long millis) {
        time = millis;
        timeValid = true;
        fieldsValid = false;
    }

    // The time stays; the fields are recomputed for the new zone when next read.
    public void setTimeZone(TimeZone value) {
        zone = value;
        fieldsValid = false;
    }

    public TimeZone getTimeZone() {
        return zone;
    }

    public boolean before(Object when) {
        return when instanceof Calendar && getTimeInMillis() < ((Calendar) when).getTimeInMillis();
    }

    public boolean after(Object when) {
        return when instanceof Calendar && getTimeInMillis() > ((Calendar) when).getTimeInMillis();
    }

    public boolean equals(Object obj) {
        if (obj == this) {
            return true;
        }
        if (!(obj instanceof Calendar)) {
            return false;
        }
        Calendar other = (Calendar) obj;
        return getTimeInMillis() == other.getTimeInMillis() && zone.equals(other.zone);
    }

    public final Date getTime() {
        return new Date(getTimeInMillis());
    }

    public final void setTime(Date date) {
        setTimeInMillis(date.getTime());
    }

    /** The field's value; a field number outside 0..14 throws ArrayIndexOutOfBoundsException. */
    public final int get(int field) {
        complete();
        if (!fieldsValid) {
            computeFields();
            fieldsValid = true;
        }
        return fields[field];
    }

    /** Sets a field; the other fields first describe the current time when they were out of date. */
    public final void set(int field, int value) {
        if (timeValid && !fieldsValid) {
            computeFields();
        }
        fields[field] = value;
        isSet[field] = true;
        timeValid = false;
        fieldsValid = false;
    }

    // Computes the time from the fields when it is out of date.
    private void complete() {
        if (!timeValid) {
            computeTime();
            timeValid = true;
        }
    }
}
