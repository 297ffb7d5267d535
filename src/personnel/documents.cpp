/*
 * Creates a document in an employee's archive folder from a registered template and chooses its
 * file names. erstellen checks the template kind by extension, the file and the folder, then
 * writes into a hidden temporary file: an Excel template becomes a new workbook, while a Word
 * template is filled bookmark by bookmark, with textmarke taking values from the row and the
 * fragen callback asking the rest. Employee::storeUnderNewName then moves the result to a free
 * name from nummerierterName or dokumentName. Every outcome is reported through Ergebnis.
 */
#include "personnel/documents.h"

#include "base/paths.h"
#include "data/db.h"
#include "personnel/archive.h"
#include "platform/ooxml.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

namespace Employee::Documents {

Vorlagenart vorlagenart(const QString &path) {
    // The suffix is lowered first, so "Brief.DOTX" counts as Word.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"docx" || ext == u"dotx")
        return Vorlagenart::Word;
    if (ext == u"xlsx" || ext == u"xltx")
        return Vorlagenart::Excel;
    if (ext == u"doc" || ext == u"dot")
        return Vorlagenart::WordAlt;
    if (ext == u"xls" || ext == u"xlt")
        return Vorlagenart::ExcelAlt;
    return Vorlagenart::Keine;
}

QString ergebnisEndung(Vorlagenart art) {
    switch (art) {
    // A .dotx template also yields a .docx document, and .xltx yields .xlsx.
    case Vorlagenart::Word:
        return QStringLiteral(".docx");
    case Vorlagenart::Excel:
        return QStringLiteral(".xlsx");
    default:
        return {};
    }
}

std::optional<QString> vorlagenPfad(const QSqlDatabase &db, const QString &vorlagenName) {
    if (vorlagenName.trimmed().isEmpty())
        return std::nullopt;
    // All templates are read in Vorlage Nr order and compared here without case, so among names
    // differing only in case the lowest number wins.
    QSqlQuery q = Db::run(db,
                          QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %4")
                              .arg(Db::sqlName(QStringLiteral("Vorlage Name")), Db::sqlName(QStringLiteral("Vorlage Pfad")),
                                   Db::sqlName(QStringLiteral("Dokumentvorlagen")),
                                   Db::sqlName(QStringLiteral("Vorlage Nr"))));
    while (q.next())
        if (q.value(0).toString().compare(vorlagenName, Qt::CaseInsensitive) == 0)
            return q.value(1).toString();
    return std::nullopt;
}

QString nummerierterName(const QString &folder, const QString &prefix, const QString &ext) {
    // The loop has no upper bound and ends at the first free number: with Brief10000000.docx
    // present and prefix Brief it returns Brief10000001.docx.
    for (qint64 n = 10000000;; ++n) {
        const QString path = Paths::join(folder, prefix + QString::number(n) + ext);
        if (!QFileInfo::exists(path))
            return path;
    }
}

QString dateinamenText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            continue;
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            out += u'-';
        else
            out += c;
    }
    // Example: "Re: A/B." becomes "Re- A-B", with colon and slash replaced and the final dot cut.
    while (!out.isEmpty() && (out.front() == u' ' || out.front() == u'.'))
        out.remove(0, 1);
    while (!out.isEmpty() && (out.back() == u' ' || out.back() == u'.'))
        out.chop(1);
    return out;
}

QString freierName(const QString &path) {
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo fi(path);
    // completeBaseName keeps inner dots, so a taken "Brief.v2.docx" gives "Brief.v2 (2).docx"; a
    // name without suffix just gets " (n)" appended.
    const QString suffix = fi.suffix().isEmpty() ? QString() : u'.' + fi.suffix();
    const QString base = fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName();
    for (int i = 2;; ++i) {
        const QString candidate = Paths::join(fi.path(), QStringLiteral("%1 (%2)%3").arg(base).arg(i).arg(suffix));
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString dokumentName(const QString &folder, const QString &vorlagenName, bool vorlagennameVorn,
                     const QString &betreff, const QString &ext) {
    const QString prefix = vorlagennameVorn ? dateinamenText(vorlagenName) : QString();
    // The length test counts the raw subject before cleaning; the template name is joined with no
    // separator, so "Abmahnung" and "Verspätung" give "AbmahnungVerspätung".
    if (betreff.size() > 5) {
        const QString name = dateinamenText(prefix + betreff.left(25));
        // A subject made only of dots, blanks or control characters cleans to nothing and falls
        // back to the numbered name.
        if (!name.isEmpty())
            return freierName(Paths::join(folder, name + ext));
    }
    return nummerierterName(folder, prefix, ext);
}

Textmarke textmarke(const QString &name, const Employee::Row &row, const QDate &heute, QString *wert) {
    wert->clear();
    const auto fromRow = [&](const char *column) {
        *wert = Employee::text(row, QString::fromLatin1(column));
        return Textmarke::Fest;
    };
    if (name == u"Anschrift" || name == u"AdresseBild")
        return fromRow("AdresseBild");
    if (name == u"Textstart")
        return Textmarke::Cursor;
    if (name == u"Briefanrede" || name == u"Anrede")
        return fromRow("Briefanrede1");
    if (name == u"Vorname")
        return fromRow("Vorname");
    // Nachname1 to Nachname4 all receive the same Nachname column, so one surname can fill several
    // places.
    if (name == u"Nachname" || name == u"Nachname1" || name == u"Nachname2" || name == u"Nachname3" ||
        name == u"Nachname4")
        return fromRow("Nachname");
    if (name == u"Telefax") {
        // The fax value ends with a line break appended after the row's text.
        fromRow("Telefax");
        *wert += u'\n';
        return Textmarke::Fest;
    }
    if (name == u"Telefon")
        return fromRow("Telefon");
    if (name == u"Datum") {
        *wert = heute.toString(QStringLiteral("dd.MM.yyyy"));
        return Textmarke::Fest;
    }
    if (name == u"Kundennummer") {
        // A null Personalnummer gives an empty text instead of "0".
        const QVariant nr = Employee::field(row, QStringLiteral("Personalnummer"));
        *wert = nr.isNull() ? QString() : QString::number(nr.toLongLong());
        return Textmarke::Fest;
    }
    if (name == u"Betreff")
        return Textmarke::Betreff;
    return Textmarke::Fragen;
}

Ergebnis erstellen(const Lauf &lauf) {
    Ergebnis e;
    const Vorlagenart art = vorlagenart(lauf.vorlage);
    // The checks run in this order: old format, unknown kind, missing file, unreachable folder;
    // the first that applies sets fehler and ends the run with ok false.
    if (art == Vorlagenart::WordAlt || art == Vorlagenart::ExcelAlt) {
        const bool word = art == Vorlagenart::WordAlt;
        e.fehler = QStringLiteral("Vorlagen im alten Format .%1 können nicht ausgefüllt werden.\n"
                                  "Bitte speichern Sie die Vorlage in Ihrer %2 im Format %3 "
                                  "und tragen Sie diese Datei unter \"Dokumentvorlagen einstellen\" ein.")
                       .arg(QFileInfo(lauf.vorlage).suffix(),
                            word ? QStringLiteral("Textverarbeitung") : QStringLiteral("Tabellenkalkulation"),
                            word ? QStringLiteral(".docx") : QStringLiteral(".xlsx"));
        return e;
    }
    // Where the file is set: the button beside "Datei" of "Dokumentvorlagen einstellen".
    const QString whereToSet =
        QStringLiteral("Bitte wählen Sie die Datei unter \"Dokumentvorlagen einstellen\" mit der Schaltfläche "
                       "\"*.docx / *.xlsx\" neben \"Datei\".");
    if (art == Vorlagenart::Keine) {
        e.fehler = QStringLiteral("Dies ist keine Dokumentvorlage");
        if (lauf.vorlage.trimmed().isEmpty())
            e.fehler += QStringLiteral("\n\nFür die Vorlage \"%1\" ist keine Datei eingetragen. ").arg(lauf.vorlagenName) +
                        whereToSet;
        else
            e.fehler += QStringLiteral("\n\n%1\nVorlagen sind Word-Dateien (.docx, .dotx) oder Excel-Dateien "
                                       "(.xlsx, .xltx). ")
                            .arg(QDir::toNativeSeparators(lauf.vorlage)) +
                        whereToSet;
        return e;
    }
    if (!QFileInfo(lauf.vorlage).isFile()) {
        e.fehler = QStringLiteral("Datei nicht vorhanden / File not found\n\n%1\n")
                       .arg(QDir::toNativeSeparators(lauf.vorlage)) +
                   whereToSet;
        return e;
    }
    if (lauf.ordner.isEmpty() || !Paths::makeStorageDir(lauf.ordner)) {
        e.fehler = QStringLiteral("Der Ordner des Dokumentarchivs ist nicht erreichbar:\n%1")
                       .arg(QDir::toNativeSeparators(lauf.ordner));
        return e;
    }
    const QString ext = ergebnisEndung(art);
    // Written under a name of its own first; the document's name is taken only when it is complete.
    const QString temp = Paths::join(lauf.ordner, QStringLiteral(".velmo-%1%2").arg(QUuid::createUuid().toString(QUuid::Id128), ext));
    // The temporary file lies in the target folder itself, so the later link or rename stays on
    // one file system. Excel templates have no bookmarks, so the workbook is only created and then
    // stored under a numbered name, never under a subject.
    if (art == Vorlagenart::Excel) {
        const QString prefix = lauf.vorlagennameVorn ? dateinamenText(lauf.vorlagenName) : QString();
        e.ok = Ooxml::newWorkbook(lauf.vorlage, temp, &e.fehler) &&
               Employee::storeUnderNewName(
                   temp, [&] { return nummerierterName(lauf.ordner, prefix, ext); }, &e.datei, &e.fehler);
        return e;
    }
    QStringList names;
    if (!Ooxml::bookmarks(lauf.vorlage, &names, &e.fehler))
        return e;
    QHash<QString, QString> values;
    QString betreff;
    for (const QString &name : names) {
        QString wert;
        switch (textmarke(name, lauf.row, lauf.heute, &wert)) {
        case Textmarke::Cursor:
            // The cursor bookmark gets no entry in values at all.
            continue;
        case Textmarke::Fest:
            break;
        case Textmarke::Betreff:
        case Textmarke::Fragen: {
            // Without a callback every asked bookmark is filled with an empty text; a nullopt
            // answer returns with abgebrochen set before any file is written.
            const std::optional<QString> answer = lauf.fragen ? lauf.fragen(name) : std::optional<QString>(QString());
            if (!answer) {
                e.abgebrochen = true;
                return e;
            }
            wert = *answer;
            // Only the Betreff answer feeds the document's name.
            if (name == u"Betreff")
                betreff = wert;
            break;
        }
        }
        values.insert(name, wert);
    }
    // The naming lambda runs again on each attempt of storeUnderNewName, so a name that another
    // workstation took meanwhile leads to the next free one.
    e.ok = Ooxml::fillWordTemplate(lauf.vorlage, values, temp, &e.fehler) &&
           Employee::storeUnderNewName(
               temp, [&] { return dokumentName(lauf.ordner, lauf.vorlagenName, lauf.vorlagennameVorn, betreff, ext); },
               &e.datei, &e.fehler);
    return e;
}

} // namespace Employee::Documents
