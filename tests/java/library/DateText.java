import zarn.nopkg.DateParser;

/**
 * The date text parser: the three date forms of HTTP headers, looser variants (zones, 12-hour
 * times, numeric dates, comments, abbreviated words) and the errors of malformed text.
 */
public class DateText {
    public static void main(String[] args) {
        String[] texts = {
            "Sun, 06 Nov 1994 08:49:37 GMT",
            "Sunday, 06-Nov-94 08:49:37 GMT",
            "Sun Nov  6 08:49:37 1994",
            "6 Nov 1994 08:49:37 GMT+0200",
            "6 Nov 1994 08:49:37 GMT-2",
            "6 Nov 1994 08:49:37 +0130",
            "6 Nov 1994 08:49:37 EST",
            "6 Nov 1994 08:49:37 pdt",
            "6 Nov 1994 8:49 PM GMT",
            "6 Nov 1994 12:10 AM",
            "6 Nov 1994 12:10 pm",
            "06/11/1994",
            "1 Jan 70",
            "1 Jan 1970 00:00:00 UT",
            "6 Nov 1994 (a (nested) comment) 10:00",
            "6 Nov 1994 (unclosed 10:00",
            "6 Ju 1994",
            "6 Ma 1994",
            "6 SEPT 1994",
            "Thu, 01 Jan 2100 00:00:00 GMT",
            "29 Feb 2000",
            "31 Jun 1994",
            "6 Nov 1994 30:00",
            "Tue, 19 Jan 2038 03:14:08 GMT",
            "Fri, 31 Dec 1999 23:59:59 GMT+0001",
            // Errors.
            "6 Nov 1994 AM",
            "6 Nov 1994 13:00 PM",
            "6 Nov 1582",
            "6 Nov",
            "Nov 1994",
            "6 1994",
            "6 Nov 1994 08:49:37 EST-0500",
            "6 X 1994",
            "6 Foo 1994",
            "6 Nov Dec 1994",
            "6 Nov 1994 1995",
            "6 Nov 1994x",
            "6x Nov 1994",
            "1:2:3:4 6 Nov 1994",
            "6 Nov 1994 1 2 3",
            "13/11/1994",
            "99999999999/11/1994",
            "",
            null,
        };
        for (int i = 0; i < texts.length; i++) {
            try {
                System.out.println(texts[i] + " -> " + DateParser.parse(texts[i]));
            } catch (IllegalArgumentException e) {
                System.out.println(texts[i] + " -> IllegalArgumentException " + e.getMessage());
            }
        }
        System.out.println("day number of 1970-01-01 " + DateParser.dayNumber(1970, 0, 1) + ", of 2000-03-01 "
            + DateParser.dayNumber(2000, 2, 1) + ", of 1583-01-01 " + DateParser.dayNumber(1583, 0, 1));
        System.out.println("floorDiv 7/2 " + DateParser.floorDiv(7, 2) + ", -7/2 " + DateParser.floorDiv(-7, 2)
            + ", -8/2 " + DateParser.floorDiv(-8, 2) + "; daysToMillis " + DateParser.daysToMillis(2440589));
    }
}
