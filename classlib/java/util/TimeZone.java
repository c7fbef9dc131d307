package java.util;

import zarn.nopkg.TimeZoneImpl;

/**
 * Fixed-offset time zones without daylight-saving time: the known zone "GMT" and
 * zones made on request from IDs of the form "GMT" + sign + hours [+ minutes].
 */
public abstract class TimeZone {
    private static final String GMT = "GMT";
    private static final String DEFAULT_PROPERTY = "com.zarn.system.timezone";

    private static TimeZone[] knownZones;
    private static TimeZone gmtZone;
    private static TimeZone defaultZone;
    private static String[] availableIDs;

    static {
        knownZones = new TimeZone[] {new TimeZoneImpl(GMT, 0)};
    }

    public TimeZone() {
    }

    public abstract int getOffset(int era, int year, int month, int day, int dayOfWeek, int millis);

    public abstract int getRawOffset();

    public abstract boolean useDaylightTime();

    public String getID() {
        return null;
    }

    /** The known zone of that ID, else a custom zone; a malformed custom ID yields the "GMT" zone. */
    public static TimeZone getTimeZone(String ID) {
        TimeZone[] zones = knownZones;
        for (int i = 0; i < zones.length; i++) {
            if (zones[i].getID().equals(ID)) {
                return zones[i];
            }
        }
        if (ID == null) {
            throw new NullPointerException();
        }
        int offset = parseCustomOffset(ID);
        if (offset == Integer.MIN_VALUE) {
            if (gmtZone == null) {
                gmtZone = getTimeZone(GMT);
            }
            return gmtZone;
        }
        return new TimeZoneImpl(null, offset);
    }

    public static TimeZone getDefault() {
        if (defaultZone == null) {
            String id = System.getProperty(DEFAULT_PROPERTY);
            defaultZone = getTimeZone(id != null ? id : GMT);
        }
        return defaultZone;
    }

    public static String[] getAvailableIDs() {
        if (availableIDs == null) {
            TimeZone[] zones = knownZones;
            String[] ids = new String[zones.length];
            for (int i = 0; i < zones.length; i++) {
                ids[i] = zones[i].getID();
            }
            availableIDs = ids;
        }
        return availableIDs;
    }

    // Minutes east of GMT of "GMT+h", "GMT+hh", "GMT+hmm", "GMT+hhmm", "GMT+h:mm" or
    // "GMT+hh:mm" (or with '-'); Integer.MIN_VALUE when the ID is none of these.
    private static int parseCustomOffset(String id) {
        int length = id.length();
        if (length < 5 || !id.startsWith(GMT)) {
            return Integer.MIN_VALUE;
        }
        char sign = id.charAt(3);
        String hourText;
        String minuteText = null;
        int colon = id.indexOf(':', 4);
        if (colon >= 0) {
            if (colon != 5 && colon != 6 || length != colon + 3) {
                return Integer.MIN_VALUE;
            }
            hourText = id.substring(4, colon);
            minuteText = id.substring(colon + 1);
        } else if (length > 8) {
            return Integer.MIN_VALUE;
        } else if (length >= 7) {
            hourText = id.substring(4, length - 2);
            minuteText = id.substring(length - 2);
        } else {
            hourText = id.substring(4);
        }
        int hours;
        int minutes = 0;
        try {
            hours = Integer.parseInt(hourText);
            if (minuteText != null) {
                minutes = Integer.parseInt(minuteText);
            }
        } catch (NumberFormatException e) {
            return Integer.MIN_VALUE;
        }
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) {
            return Integer.MIN_VALUE;
        }
        int offset = hours * 60 + minutes;
        if (sign == '+') {
            return offset;
        }
        if (sign == '-') {
            return -offset;
        }
        return Integer.MIN_VALUE;
    }
}
