package zarn.nopkg;

/** The concrete localized-text service; its class initialiser makes the first singleton. */
public class DefaultI18N extends I18N {
    static {
        new DefaultI18N();
    }

    public DefaultI18N() {
    }
}
