/*
 * Resolves, prepares and runs a window's reports: a Berichtslauf carries the report name, the
 * dataset slots and the report variables through every step. Each of the five operations that
 * berichtAusfuehren dispatches first calls fastreportsettings, which fills slot 11 with the
 * signature dataset and resolves the template file. It then checks the file, loads and prepares it
 * through berichtLaden, and hands the result to the BerichtsHost. Copy counts, copy settings and
 * PDF options are read from the session's settings and written back to them. The only state kept
 * between runs is the folder of the last written PDF.
 */
#include "common/berichte.h"
#include "common/datasetreport.h"

#include "base/gf.h"
#include "base/session.h"
#include "base/paths.h"
#include "data/dm2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace TGF {

namespace {

const QString kExt = QStringLiteral(".vrt");
// The folder of the last PDF written in this run; the next one is proposed there.
QString letzterPdfOrdner;

// Uses the session's report connection only when it is named, registered and already open, since
// the false argument does not open it. Otherwise it uses the database behind slot 1 when that slot
// holds a model dataset. Failing both it returns an invalid database, whose isOpen() is false.
QSqlDatabase signatureDatabase(const Berichtslauf &lauf) {
    if (!session().berichtsverbindung().isEmpty() && QSqlDatabase::contains(session().berichtsverbindung())) {
        QSqlDatabase db = QSqlDatabase::database(session().berichtsverbindung(), false);
        if (db.isOpen())
            return db;
    }
    if (auto *m = dynamic_cast<Report::ModelDataSet *>(lauf.daten[1].get()))
        return m->database();
    return {};
}

// sysdat.ZentraleBerichte of the row in slot 1.
bool zentraleBerichte(const Berichtslauf &lauf) {
    const Report::DataSet *sys = lauf.daten[1].get();
    if (!sys)
        return false;
    const int f = sys->fieldIndex(QStringLiteral("ZentraleBerichte"));
    if (f < 0 || sys->rowCount() == 0)
        return false;
    // The current row is clamped into range, so a current row of -1 in a three-row dataset reads
    // row 0. The flag counts as set when it converts to true or to a non-zero number.
    const QVariant v = sys->value(qBound(0, sys->currentRow(), sys->rowCount() - 1), f);
    return v.toBool() || v.toInt() != 0;
}

QString shippedTemplate(const QString &name) {
    return Paths::findSharedFile(QStringLiteral("reports/") + name + kExt);
}

// Reads the whole file and saves it through vorlageSpeichern, which also makes the copy writable
// for its owner; only the result is passed on.
bool copyWritable(const QString &from, const QString &to) {
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly))
        return false;
    QString err;
    return vorlageSpeichern(to, src.readAll(), &err);
}

// True, after telling the user, when the resolved file does not exist; callers then stop without
// loading.
bool missingTemplate(BerichtsHost &host, const Berichtslauf &lauf) {
    if (QFileInfo::exists(lauf.datei))
        return false;
    host.message(QStringLiteral("Berichtsvorlage %1 nicht gefunden").arg(lauf.name));
    return true;
}

// On failure it shows the file and the parser's error text and returns an empty optional, so
// callers only test the result.
std::optional<Report::PreparedReport> loadOrSay(BerichtsHost &host, const Berichtslauf &lauf) {
    QString error;
    auto r = berichtLaden(lauf, &error);
    if (!r)
        host.message(QStringLiteral("Die Berichtsvorlage %1 ist fehlerhaft:\n%2").arg(lauf.datei, error));
    return r;
}

} // namespace

QString berichtsVorlage(const QString &folder, const QString &name) {
    return Paths::join(folder, name + kExt);
}

// The central folder is tried only when one is configured; the first existing file wins, and only
// after all three folders does the lookup fall through to the shipped templates.
QString findeBerichtsvorlage(const QString &name) {
    QStringList candidates;
    if (!session().zentraleberichtepfad().isEmpty())
        candidates << berichtsVorlage(session().zentraleberichtepfad(), name);
    candidates << berichtsVorlage(session().eigeneberichtepfad(), name) << berichtsVorlage(session().programmpfad(), name);
    for (const QString &c : candidates)
        if (QFileInfo::exists(c))
            return c;
    return shippedTemplate(name);
}

void fastreportsettings(Berichtslauf &lauf) {
    // A null text when PersonGruss is on, else a fixed filter text; it only filters the signature
    // query below and is cleared at the end.
    lauf.unterzeichner = session().einstellungenini().personGruss() ? QString() : QStringLiteral("TTTTT");
    QString error;
    const QSqlDatabase db = signatureDatabase(lauf);
    if (!db.isOpen()) {
        // Even without a database, slot 11 gets the three columns with no rows, so templates that
        // name its fields still bind.
        lauf.daten[11] = std::make_shared<Report::TableDataSet>(
            QStringLiteral("queryPersonalSonder"),
            QStringList{QStringLiteral("Schreibzeichen"), QStringLiteral("UnterschriftMA"),
                        QStringLiteral("GrussMA")});
    } else {
        auto sonder = Report::fromQuery(
            QStringLiteral("queryPersonalSonder"), db,
            QStringLiteral("SELECT Schreibzeichen, UnterschriftMA, GrussMA FROM Personal "
                           "WHERE Schreibzeichen = ?"),
            // an empty text, not NULL: PersonGruss on finds the rows with ''
            {lauf.unterzeichner.isNull() ? QStringLiteral("") : lauf.unterzeichner}, &error);
        if (!error.isEmpty())
            writelogentry(QStringLiteral("queryPersonalSonder: ") + error);
        lauf.daten[11] = sonder;
    }

    QDir().mkpath(session().eigeneberichtepfad());
    lauf.datei = findeBerichtsvorlage(lauf.name);
    // Falls back to a program-folder path that may not exist; missingTemplate then reports it by
    // name.
    if (lauf.datei.isEmpty())
        lauf.datei = berichtsVorlage(session().programmpfad(), lauf.name);
    lauf.unterzeichner.clear();
}

QString designVorlage(const QString &name, bool zentral) {
    const bool central = zentral && !session().zentraleberichtepfad().isEmpty();
    const QString folder = central ? session().zentraleberichtepfad() : session().eigeneberichtepfad();
    QDir().mkpath(folder);
    const QString target = berichtsVorlage(folder, name);
    // An existing target is never overwritten. Otherwise the first existing source is copied: for
    // a central target EigeneBerichte, then the program folder, then the shipped file. The path is
    // returned whether or not a copy was made.
    if (!QFileInfo::exists(target)) {
        QStringList sources;
        if (central)
            sources << berichtsVorlage(session().eigeneberichtepfad(), name);
        sources << berichtsVorlage(session().programmpfad(), name) << shippedTemplate(name);
        for (const QString &s : sources) {
            if (!s.isEmpty() && QFileInfo::exists(s)) {
                copyWritable(s, target);
                break;
            }
        }
    }
    return target;
}

bool vorlageSpeichern(const QString &fileName, const QByteArray &xml, QString *error) {
    // QSaveFile replaces the target only on commit, so a failed or short write leaves the old
    // template in place.
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Owner read and write are added so a template copied from a read-only source can be saved
    // again.
    QFile::setPermissions(fileName,
                          QFile::permissions(fileName) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

std::optional<QVariant> frxReport1GetValue(const Berichtslauf &lauf, const QString &name) {
    // Matching is case-insensitive. Variables 03 and 04, the article path and the picture always
    // answer an empty text; unknown names get no value here.
    const QString n = name.toLower();
    if (n == u"berichtsvariable01")
        return lauf.variable01;
    if (n == u"berichtsvariable02")
        return lauf.variable02;
    if (n == u"berichtsvariable03" || n == u"berichtsvariable04" || n == u"berichtartikeldateienpfad" ||
        n == u"werbebild")
        return QString();
    if (n == u"berichtsvariable05")
        return lauf.variable05;
    if (n == u"berichttempdateipfad")
        return session().programmpfad() + QStringLiteral("temp/");
    return std::nullopt;
}

QList<Report::DataSetPtr> gebundeneDaten(const Berichtslauf &lauf) {
    // Whatever a template names, secrets and (without the right) pay data never reach it.
    QList<Report::DataSetPtr> out;
    // Slots 1 to 12 in slot order, with empty slots skipped, so a list position is not a slot
    // number once a slot is empty.
    for (int k = 1; k <= 12; ++k)
        if (lauf.daten[k])
            out << shownToReports(lauf.daten[k]);
    return out;
}

Report::PreparedReport berichtVorbereiten(const Berichtslauf &lauf, const Report::Template &t) {
    return Report::prepare(t, gebundeneDaten(lauf), [&lauf](const QString &name) { return frxReport1GetValue(lauf, name); });
}

std::optional<Report::PreparedReport> berichtLaden(const Berichtslauf &lauf, QString *error) {
    QList<Report::TemplateError> errors;
    const auto t = Report::loadTemplate(lauf.datei, &errors);
    if (!t) {
        if (error)
            *error = Report::errorText(errors);
        return std::nullopt;
    }
    return berichtVorbereiten(lauf, *t);
}

Berichtsettings readberichtsettings(const QString &name) {
    return session().einstellungenini().druckkopien(name);
}

void writeberichtsettings(const QString &name, const Berichtsettings &s) {
    session().einstellungenini().setDruckkopien(name, s);
}

Report::PdfOptions readPdfOptions() {
    const Options::Pdf p = session().einstellungenini().pdf();
    Report::PdfOptions o;
    o.embeddedFonts = p.embeddedFonts;
    o.printOptimized = p.printOptimized;
    o.background = p.background;
    o.compressed = p.compressed;
    return o;
}

void writePdfOptions(const Report::PdfOptions &o) {
    session().einstellungenini().setPdf({o.embeddedFonts, o.printOptimized, o.background, o.compressed});
}

void frxReport1AfterPrintReport(const QString &name, int copies) {
    session().einstellungenini().setKopien(name, copies);
}

// A stored printer that is missing from the host's list gives the default with *missing true. An
// empty stored name gives the default with *missing false, so no warning follows.
QString druckerOderStandard(const BerichtsHost &host, const QString &stored, bool *missing) {
    *missing = false;
    if (stored.isEmpty())
        return host.defaultPrinter();
    if (host.printerNames().contains(stored))
        return stored;
    *missing = true;
    return host.defaultPrinter();
}

// No missing-file check here: designVorlage replaces the resolved file with a writable copy in the
// folder chosen by slot 1's ZentraleBerichte flag.
void BerichtsBearbeitung(BerichtsHost &host, Berichtslauf &lauf) {
    fastreportsettings(lauf);
    lauf.datei = designVorlage(lauf.name, zentraleBerichte(lauf));
    host.design(lauf);
}

void BerichtsVorschau(BerichtsHost &host, Berichtslauf &lauf) {
    fastreportsettings(lauf);
    if (missingTemplate(host, lauf))
        return;
    if (auto r = loadOrSay(host, lauf))
        host.preview(lauf, *r);
}

void BerichtsDruck(BerichtsHost &host, Berichtslauf &lauf) {
    fastreportsettings(lauf);
    if (missingTemplate(host, lauf))
        return;
    if (auto r = loadOrSay(host, lauf)) {
        // The stored count is offered, drucker1 decides whether the dialog appears, and only a
        // successful print stores the possibly changed count.
        int copies = session().einstellungenini().kopien(lauf.name);
        if (host.print(lauf, *r, QString(), &copies, session().einstellungenini().drucker1()))
            frxReport1AfterPrintReport(lauf.name, copies);
    }
}

void BerichtsDruckKopie(BerichtsHost &host, Berichtslauf &lauf) {
    fastreportsettings(lauf);
    if (missingTemplate(host, lauf))
        return;
    Berichtsettings s = readberichtsettings(lauf.name);
    // Cancelling the options dialog prints nothing; confirming stores the edited settings first.
    if (session().einstellungenini().drucker2()) {
        if (!host.printOptions(lauf.name, &s))
            return;
        writeberichtsettings(lauf.name, s);
    }
    struct Run {
        int count;
        QString text;
        QString printer;
    };
    const Run runs[] = {{s.anzahlOriginale, s.textOriginale, s.druckerOriginale},
                        {s.anzahlKopien, s.textKopien, s.druckerKopien}};
    for (const Run &run : runs) {
        // For example, 2 originals and 0 copies print one run.
        if (run.count <= 0)
            continue;
        // The template is loaded and prepared again for each run, so each run carries its own
        // imprint in variable 05.
        lauf.variable05 = run.text;
        auto r = loadOrSay(host, lauf);
        // A failed load, or a failed or cancelled print, ends the remaining runs.
        if (!r)
            break;
        bool missing = false;
        const QString printer = druckerOderStandard(host, run.printer, &missing);
        if (missing)
            host.message(QStringLiteral("Der Drucker \"%1\" ist nicht vorhanden. Es wird der Standarddrucker "
                                        "verwendet.")
                             .arg(run.printer));
        int copies = run.count;
        if (!host.print(lauf, *r, printer, &copies, false))
            break;
        frxReport1AfterPrintReport(lauf.name, copies);
    }
    // Cleared so a later operation on this run carries no imprint.
    lauf.variable05.clear();
}

void pdfSchreiben(BerichtsHost &host, Berichtslauf &lauf, const Report::PreparedReport &r) {
    // The preview's own PDF button comes here without BerichtsExport.
    lauf.pdfdateiname = lauf.name + QStringLiteral(".pdf");
    // The last PDF folder of this process is proposed only while it still exists.
    const QString folder =
        !letzterPdfOrdner.isEmpty() && QDir(letzterPdfOrdner).exists() ? letzterPdfOrdner : session().programmpfad();
    QString file = Paths::join(folder, lauf.pdfdateiname);
    Report::PdfOptions options = readPdfOptions();
    // A cancelled dialog stores neither the options nor the folder.
    if (!host.pdfDialog(&file, &options))
        return;
    QString error;
    if (!Report::writePdf(r, file, options, &error)) {
        writelogentry(QStringLiteral("PDF %1: %2").arg(file, error));
        host.message(QStringLiteral("Datei konnte nicht erstellt werden.") +
                     (error.isEmpty() ? QString() : QStringLiteral("\n") + error));
        return;
    }
    letzterPdfOrdner = QFileInfo(file).absolutePath();
    writePdfOptions(options);
    host.message(QStringLiteral("Datei wurde erstellt.\n") + file);
    host.openFile(file);
}

void BerichtsExport(BerichtsHost &host, Berichtslauf &lauf) {
    fastreportsettings(lauf);
    lauf.pdfdateiname = lauf.name + QStringLiteral(".pdf");
    if (missingTemplate(host, lauf))
        return;
    if (auto r = loadOrSay(host, lauf))
        pdfSchreiben(host, lauf, *r);
}

// Slot 1 comes from the data module's model when there is one, else from a query on an open db,
// else it stays empty. Slot 11 is left for fastreportsettings.
Berichtslauf berichtsdatenBelegen(const QString &name, const QList<Report::DataSetPtr> &datasets,
                                  const QSqlDatabase &db) {
    Berichtslauf lauf;
    lauf.name = name;
    if (DM2)
        if (QSqlTableModel *sys = DM2->model(QStringLiteral("tablesysdat"))) {
            // The shared model is read only when a window asks for it: a report reads the
            // company data as they are now (edits pending in the options stay).
            if (!sys->isDirty())
                sys->select();
            lauf.daten[1] = Report::fromModel(sys, QStringLiteral("tablesysdat"));
        }
    if (!lauf.daten[1] && db.isOpen())
        lauf.daten[1] = Report::fromQuery(QStringLiteral("tablesysdat"), db, QStringLiteral("SELECT * FROM sysdat"));
    // At most nine datasets fit slots 2 to 10; any further ones are ignored.
    for (int i = 0; i < datasets.size() && i < 9; ++i)
        lauf.daten[i + 2] = datasets.at(i);
    return lauf;
}

void berichtAusfuehren(BerichtsHost &host, Berichtslauf &lauf, Berichtsart art) {
    switch (art) {
    case Berichtsart::Bearbeitung:
        BerichtsBearbeitung(host, lauf);
        break;
    case Berichtsart::Vorschau:
        BerichtsVorschau(host, lauf);
        break;
    case Berichtsart::Druck:
        BerichtsDruck(host, lauf);
        break;
    case Berichtsart::Export:
        BerichtsExport(host, lauf);
        break;
    case Berichtsart::DruckKopie:
        BerichtsDruckKopie(host, lauf);
        break;
    }
}

} // namespace TGF
