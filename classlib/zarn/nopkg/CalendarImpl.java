package zarn.nopkg;

import java.util.Calendar;
import java.util.TimeZone;

/**
 * The calendar of the library: Gregorian from 1582-10-15 on, Julian before, and
 * lenient, so out-of-range field values roll over into the neighbouring units.
 */
public class CalendarImpl extends Calendar {
    private static final int MILLIS_PER_DAY = 86400000;
    // Added to the day number since 1970 so that all date arithmetic runs on non-negative values.
    private static final long DAY_BIAS = (0x22L << 32) + 0xc9c71e45L;
    // The biased day number of 1582-10-14: later days are Gregorian.
    private static final long LAST_JULIAN_DAY = (0x22L << 32) + 0xc9c4f5d1L;
    private static final long JULIAN_DAY_BIAS = (0x22L << 32) + 0xc9c68f9aL;
    private static final int GREGORIAN_CENTURY_BIAS = 4090801;
    private static final int JULIAN_CENTURY = 0xffc194a4;
    private static final int DAYS_PER_400_YEARS = 146097;
    private static final int DAYS_PER_4_YEARS = 1461;
    // Day counts of computeTime: the epoch and the last Julian day 1582-10-04.
    private static final int EPOCH_DAY = 755993;
    private static final int LAST_JULIAN_DAY_COUNT = 614565;

    public CalendarImpl() {
    }

    protected void computeFields() {
        TimeZone zone = getTimeZone();
        int raw = zone.getRawOffset();
        int ms = setDateFields(time + raw);
        int offset = zone.getOffset(1, fields[YEAR], fields[MONTH], fields[DAY_OF_MONTH], fields[DAY_OF_WEEK], ms);
        ms += offset - raw;
        if (ms < 0 || ms >= MILLIS_PER_DAY) {
            ms = setDateFields(time + offset);
        }
        fields[MILLISECOND] = ms % 1000;
        fields[SECOND] = (ms / 1000) % 60;
        fields[MINUTE] = (ms / 60000) % 60;
        int hour = ms / 3600000;
        fields[HOUR_OF_DAY] = hour;
        fields[AM_PM] = hour / 12;
        fields[HOUR] = hour % 12;
    }

    protected void computeTime() {
        int y = fields[YEAR];
        int m = fields[MONTH];
        // Years count from March, so February's last day is the last of the year.
        if (m < 2) {
            m += 12;
            y--;
        }
        // Day counts and the time of day in 64 bits, so that large lenient values roll over
        // into the neighbouring units instead of wrapping.
        long n = ((DAYS_PER_4_YEARS * (long) y) >> 2) + (153L * (m - 2) + 2) / 5 + fields[DAY_OF_MONTH] + 36522;
        if (n > LAST_JULIAN_DAY_COUNT) {
            n -= (3L * (y / 100) - 5) >> 2;
        }
        int hours = fields[HOUR_OF_DAY];
        if (!isSet[HOUR_OF_DAY] && (isSet[HOUR] || isSet[AM_PM])) {
            hours = fields[AM_PM] * 12 + fields[HOUR];
        }
        isSet[HOUR_OF_DAY] = false;
        isSet[HOUR] = false;
        isSet[AM_PM] = false;
        long ms = ((hours * 60L + fields[MINUTE]) * 60 + fields[SECOND]) * 1000 + fields[MILLISECOND];
        long local = (n - EPOCH_DAY) * MILLIS_PER_DAY + ms;
        int msOfDay = setDateFields(local);
        int offset = getTimeZone().getOffset(1, fields[YEAR], fields[MONTH], fields[DAY_OF_MONTH],
            fields[DAY_OF_WEEK], msOfDay);
        time = local - offset;
    }

    // Sets YEAR, MONTH, DAY_OF_MONTH and DAY_OF_WEEK from local milliseconds; answers the milliseconds of the day.
    private int setDateFields(long local) {
        long days = local >= 0 ? local / MILLIS_PER_DAY : (local + 1) / MILLIS_PER_DAY - 1;
        int ms = (int) (local - days * MILLIS_PER_DAY);
        long biased = days + DAY_BIAS;
        // 1970-01-01 is a Thursday.
        fields[DAY_OF_WEEK] = (int) ((biased + 4) % 7) + 1;
        long century;
        long t;
        if (biased > LAST_JULIAN_DAY) {
            long q = 4 * biased;
            century = q / DAYS_PER_400_YEARS - GREGORIAN_CENTURY_BIAS;
            t = 4 * ((q % DAYS_PER_400_YEARS) / 4) + 3;
        } else {
            century = JULIAN_CENTURY;
            t = 4 * (days + JULIAN_DAY_BIAS) + 3;
        }
        long yearOfCentury = t / DAYS_PER_4_YEARS;
        // Days since March 1, and the month counted from March.
        int dayOfYear = (int) ((t % DAYS_PER_4_YEARS) / 4);
        int m = (5 * dayOfYear + 2) / 153;
        int day = ((5 * dayOfYear + 2) % 153) / 5 + 1;
        int month = m + 2;
        if (month >= 12) {
            month = m - 10;
            yearOfCentury++;
        }
        fields[YEAR] = (int) (100 * century + yearOfCentury);
        fields[MONTH] = month;
        fields[DAY_OF_MONTH] = day;
        return ms;
    }
}
