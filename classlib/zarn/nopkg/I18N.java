package zarn.nopkg;

/**
 * Localized texts by number, with %1 to %9 replaced by arguments. The newest
 * instance is the singleton. Categories: 2 toolkit, 4 application manager,
 * 6 selector names, 7 personal information.
 */
public abstract class I18N {
    private static final int UI_TEXTS = 2;
    private static final int SELECTOR_TEXTS = 6;
    private static final int PIM_TEXTS = 7;
    private static final String MISSING_ARGUMENT = "???";

    private static I18N instance;

    // Shared by every formatting call, under its own monitor.
    private StringBuffer buffer;

    protected I18N() {
        buffer = new StringBuffer(512);
        instance = this;
    }

    public static I18N getInstance() {
        return instance;
    }

    /**
     * The host's text of a category and id, formatted with args unless args is null;
     * "I18N:" category "-" id when the host has none.
     */
    public String getText(int category, int id, String[] args) {
        String text = Resources.getString(category, id);
        if (text == null) {
            return "I18N:" + category + "-" + id;
        }
        if (args == null) {
            return text;
        }
        return format(text, args);
    }

    /**
     * The text with each %n (n from 1 to 9) replaced by args[n - 1] ("???" past the end
     * of args); % followed by anything else gives a single % and drops that character.
     */
    public String format(String text, String[] args) {
        StringBuffer b = buffer;
        synchronized (b) {
            b.setLength(0);
            int length = text.length();
            int from = 0;
            while (true) {
                int percent = text.indexOf('%', from);
                if (percent < 0 || percent == length - 1) {
                    appendRange(b, text, from, length);
                    break;
                }
                appendRange(b, text, from, percent);
                char c = text.charAt(percent + 1);
                if (c >= '1' && c <= '9') {
                    int n = c - '1';
                    b.append(n < args.length ? String.valueOf(args[n]) : MISSING_ARGUMENT);
                } else {
                    b.append('%');
                }
                from = percent + 2;
            }
            return b.toString();
        }
    }

    public String getUiText(int id) {
        return getText(UI_TEXTS, id, null);
    }

    public String getSelectorText(int id) {
        return getText(SELECTOR_TEXTS, id, null);
    }

    public String getPimText(int id) {
        return getText(PIM_TEXTS, id, null);
    }

    private static void appendRange(StringBuffer b, String text, int from, int to) {
        for (int i = from; i < to; i++) {
            b.append(text.charAt(i));
        }
    }
}
