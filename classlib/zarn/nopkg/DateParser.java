package zarn.nopkg;

/**
 * Turns a date written as text into milliseconds since 1970-01-01 00:00 UTC. A
 * tolerant scanner driven by a table of words (meridiem markers, weekday and month
 * names, time-zone names) accepts the date forms of HTTP header fields and many
 * looser variants. Every syntax error is an IllegalArgumentException.
 */
public class DateParser {
    private static final String[] WORDS = {
        "AM", "PM", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday",
        "January", "February", "March", "April", "May", "June", "July", "August", "September",
        "October", "November", "December",
        "GMT", "UT", "UTC", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"
    };
    // Parallel to WORDS: 0 ignore, 1 PM, 14 AM, 2-13 the month (code - 2), from 10000 on a
    // zone code - 10000 minutes west of UTC.
    private static final short[] ACTIONS = {
        14, 1, 0, 0, 0, 0, 0, 0, 0,
        2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
        10000, 10000, 10000, 10300, 10240, 10360, 10300, 10420, 10360, 10480, 10420
    };
    private static final short[] DAYS_BEFORE_MONTH = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    private static final short[] DAYS_BEFORE_MONTH_LEAP = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};

    private static final int IGNORE = 0;
    private static final int PM = 1;
    private static final int AM = 14;
    private static final int ZONE = 10000;
    private static final int FIRST_YEAR = 1583;
    private static final int EPOCH_DAY_NUMBER = 2440588;
    private static final int MILLIS_PER_DAY = 86400000;
    // Not seen yet.
    private static final int UNSET = -1;
    // No zone seen yet (every count of minutes is a possible zone).
    private static final int NO_ZONE = Integer.MIN_VALUE;
    private static final char NO_SIGN = 0;

    private int year;
    // 0 = January.
    private int month;
    private int day;
    private int hour;
    private int minute;
    private int second;
    // Always 0.
    private int millisecond;
    // Milliseconds east of UTC.
    private int zoneOffset;

    public DateParser() {
    }

    public static long parse(String text) {
        DateParser parser = new DateParser();
        parser.parseFields(text);
        return parser.toMillis();
    }

    /** Scans the text into the fields; a null text or any syntax error throws IllegalArgumentException. */
    public void parseFields(String text) {
        if (text == null) {
            throw new IllegalArgumentException();
        }
        int y = UNSET;
        int mon = UNSET;
        int d = UNSET;
        int h = UNSET;
        int min = UNSET;
        int sec = UNSET;
        // Minutes west of UTC.
        int zone = NO_ZONE;
        char sign = NO_SIGN;
        int length = text.length();
        int i = 0;
        while (i < length) {
            char c = text.charAt(i);
            if (c <= ' ' || c == ',') {
                i++;
            } else if (c == '(') {
                i = skipComment(text, i);
            } else if (c >= '0' && c <= '9') {
                int n = 0;
                while (i < length && (c = text.charAt(i)) >= '0' && c <= '9') {
                    n = n * 10 + (c - '0');
                    i++;
                }
                boolean goesOn = i < length;
                if (sign == '+' || sign == '-' && y != UNSET) {
                    int minutes = n < 24 ? n * 60 : n % 100 + (n / 100) * 60;
                    if (zone != 0 && zone != NO_ZONE) {
                        throw new IllegalArgumentException();
                    }
                    zone = sign == '+' ? -minutes : minutes;
                } else if (n >= 70) {
                    if (y != UNSET || goesOn && !(c <= ' ' || c == ',' || c == '/')) {
                        throw new IllegalArgumentException();
                    }
                    y = n < 100 ? n + 1900 : n;
                } else if (c == ':') {
                    if (h == UNSET) {
                        h = n;
                    } else if (min == UNSET) {
                        min = n;
                    } else {
                        throw new IllegalArgumentException();
                    }
                } else if (c == '/') {
                    if (mon == UNSET) {
                        mon = n - 1;
                    } else if (d == UNSET) {
                        d = n;
                    } else {
                        throw new IllegalArgumentException();
                    }
                } else if (goesOn && c != ',' && c > ' ' && c != '-') {
                    throw new IllegalArgumentException();
                } else if (h != UNSET && min == UNSET) {
                    min = n;
                } else if (min != UNSET && sec == UNSET) {
                    sec = n;
                } else if (d == UNSET) {
                    d = n;
                } else {
                    throw new IllegalArgumentException();
                }
                sign = NO_SIGN;
            } else if (c == '/' || c == ':' || c == '+' || c == '-') {
                sign = c;
                i++;
            } else {
                int start = i;
                i++;
                while (i < length && isAsciiLetter(text.charAt(i))) {
                    i++;
                }
                int action = lookUp(text, start, i - start);
                if (action == PM || action == AM) {
                    if (h < 1 || h > 12) {
                        throw new IllegalArgumentException();
                    }
                    if (action == PM && h < 12) {
                        h += 12;
                    } else if (action == AM && h == 12) {
                        h = 0;
                    }
                } else if (action >= ZONE) {
                    zone = action - ZONE;
                } else if (action != IGNORE) {
                    if (mon != UNSET) {
                        throw new IllegalArgumentException();
                    }
                    mon = action - 2;
                }
                sign = NO_SIGN;
            }
        }
        // A numeric month beyond December is malformed text like any other.
        if (y < FIRST_YEAR || mon < 0 || mon > 11 || d == UNSET) {
            throw new IllegalArgumentException();
        }
        year = y;
        month = mon;
        day = d;
        hour = h == UNSET ? 0 : h;
        minute = min == UNSET ? 0 : min;
        second = sec == UNSET ? 0 : sec;
        millisecond = 0;
        zoneOffset = zone == NO_ZONE ? 0 : -zone * 60 * 1000;
    }

    /** Milliseconds since 1970-01-01 00:00 UTC of the fields. */
    public long toMillis() {
        long d = dayNumber(year, month, day);
        int timeOfDay = ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
        return (d - EPOCH_DAY_NUMBER) * MILLIS_PER_DAY + timeOfDay - zoneOffset;
    }

    /** The Julian day number of a Gregorian date (month 0 = January); 2440588 for 1970-01-01. */
    public static long dayNumber(int year, int month, int day) {
        boolean leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
        long y = year - 1;
        short[] before = leap ? DAYS_BEFORE_MONTH_LEAP : DAYS_BEFORE_MONTH;
        return 1721423 + 365 * y + floorDiv(y, 4) + floorDiv(y, 400) - floorDiv(y, 100) + 2 + before[month] + day;
    }

    /** a / b rounded towards minus infinity, for b above 0. */
    public static long floorDiv(long a, long b) {
        return a >= 0 ? a / b : (a + 1) / b - 1;
    }

    public static long daysToMillis(long dayNumber) {
        return (dayNumber - EPOCH_DAY_NUMBER) * MILLIS_PER_DAY;
    }

    // Skips a comment from its '(' to the matching ')', counting nested pairs; answers the index after it.
    private static int skipComment(String text, int i) {
        int length = text.length();
        int depth = 0;
        while (i < length) {
            char c = text.charAt(i++);
            if (c == '(') {
                depth++;
            } else if (c == ')' && --depth == 0) {
                break;
            }
        }
        return i;
    }

    private static boolean isAsciiLetter(char c) {
        return c >= 'A' && c <= 'Z' || c >= 'a' && c <= 'z';
    }

    // The action of the last table word that begins with the text's word, ignoring case.
    private static int lookUp(String text, int start, int length) {
        if (length < 2) {
            throw new IllegalArgumentException();
        }
        for (int w = WORDS.length - 1; w >= 0; w--) {
            String word = WORDS[w];
            if (length <= word.length() && text.regionMatches(true, start, word, 0, length)) {
                return ACTIONS[w];
            }
        }
        throw new IllegalArgumentException();
    }
}
