/*
 * Helpers for the form-letter and birthday screens: the text field names, flattening a field's
 * text into one font, a save rule, the birthday sort order and a mailto link.
 */
#include "personnel/serienbriefe.h"

#include <QTextCursor>
#include <QTextDocument>

namespace Employee::FormLetters {

QStringList textFields() {
    return {QStringLiteral("Text"), QStringLiteral("Betreff"), QStringLiteral("Gruss")};
}

QString withFont(const QString &html, const QString &fontFamily) {
    QTextDocument source;
    // Text counts as HTML only when Qt::mightBeRichText guesses so; otherwise it is read as plain
    // text, so a "<" in plain text survives.
    if (Qt::mightBeRichText(html))
        source.setHtml(html);
    else
        source.setPlainText(html);
    QString plain = source.toPlainText();
    // One line break at the end, not one more each time the font is chosen.
    while (plain.endsWith(u'\n') || plain.endsWith(u'\r'))
        plain.chop(1);
    QTextDocument target;
    QFont font = target.defaultFont();
    font.setFamily(fontFamily);
    target.setDefaultFont(font);
    QTextCursor cursor(&target);
    QTextCharFormat format;
    format.setFontFamilies({fontFamily});
    // Exactly one line break is added after the chopped text, so "Gruss" followed by two breaks
    // ends up with one.
    cursor.insertText(plain + u'\n', format);
    return target.toHtml();
}

void installRules(Dataset &briefe) {
    briefe.addBeforePostHook([](DatasetRow &r) {
        if (r.value(QStringLiteral("Beschreibung")).toString().trimmed().isEmpty())
            throw DatasetRefused(QStringLiteral("Bitte geben Sie zuerst eine Beschreibung für diesen Serienbrief ein."));
    });
}

void setBirthdayQuery(Dataset &geburtstage) {
    geburtstage.setOrderBy(QStringLiteral("GebDatLfd, Nachname, Vorname"));
}

QUrl mailtoUrl(const QString &email) {
    const QString address = email.trimmed();
    // A blank address gives a default, invalid QUrl; DecodedMode takes the address literally and
    // lets QUrl encode it.
    if (address.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address, QUrl::DecodedMode);
    return url;
}

} // namespace Employee::FormLetters
