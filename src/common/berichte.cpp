#include "common/berichte.h"

#include "base/gf.h"
#include "base/session.h"
#include "base/paths.h"
#include "data/dm2.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString berichtsname;
QString berichtsdatei;
std::array<Report::DataSetPtr, 13> berichtsdaten;
QString berichtsvariable01;
QString berichtsvariable02;
QString berichtsvariable05;
QString pdfdateiname;
QString berichtsunterzeichner;

namespace TGF {

namespace {

const QString kExt = QStringLiteral(".vrt");
// The folder of the last PDF written in this run; the next one is proposed there.
QString letzterPdfOrdner;

QSqlDatabase signatureDatabase() {
    if (!session().berichtsverbindung().isEmpty() && QSqlDatabase::contains(session().berichtsverbindung())) {
        QSqlDatabase db = QSqlDatabase::database(session().berichtsverbindung(), false);
        if (db.isOpen())
            return db;
    }
    if (auto *m = dynamic_cast<Report::ModelDataSet *>(berichtsdaten[1].get()))
        return m->database();
    return {};
}

// sysdat.ZentraleBerichte of the row in slot 1.
bool zentraleBerichte() {
    const Report::DataSet *sys = berichtsdaten[1].get();
    if (!sys)
        return false;
    const int f = sys->fieldIndex(QStringLiteral("ZentraleBerichte"));
    if (f < 0 || sys->rowCount() == 0)
        return false;
    const QVariant v = sys->value(qBound(0, sys->currentRow(), sys->rowCount() - 1), f);
    return v.toBool() || v.toInt() != 0;
}

QString shippedTemplate(const QString &name) {
    return Paths::findSharedFile(QStringLiteral("reports/") + name + kExt);
}

bool copyWritable(const QString &from, const QString &to) {
    QFile src(from);
    if (!src.open(QIODevice::ReadOnly))
        return false;
    QString err;
    return vorlageSpeichern(to, src.readAll(), &err);
}

void endOperation() {
    // slot 12 serves only the report that set it
    berichtsdaten[12].reset();
}

bool missingTemplate(BerichtsHost &host) {
    if (QFileInfo::exists(berichtsdatei))
        return false;
    host.message(QStringLiteral("Berichtsvorlage %1 nicht gefunden").arg(berichtsname));
    endOperation();
    return true;
}

std::optional<Report::PreparedReport> loadOrSay(BerichtsHost &host) {
    QString error;
    auto r = berichtLaden(&error);
    if (!r)
        host.message(QStringLiteral("Die Berichtsvorlage %1 ist fehlerhaft:\n%2").arg(berichtsdatei, error));
    return r;
}

} // namespace

QString berichtsVorlage(const QString &folder, const QString &name) {
    return Paths::join(folder, name + kExt);
}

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

void fastreportsettings() {
    berichtsunterzeichner = session().einstellungenini().personGruss() ? QString() : QStringLiteral("TTTTT");
    QString error;
    const QSqlDatabase db = signatureDatabase();
    if (!db.isOpen()) {
        berichtsdaten[11] = std::make_shared<Report::TableDataSet>(
            QStringLiteral("queryPersonalSonder"),
            QStringList{QStringLiteral("Schreibzeichen"), QStringLiteral("UnterschriftMA"),
                        QStringLiteral("GrussMA")});
    } else {
        auto sonder = Report::fromQuery(
            QStringLiteral("queryPersonalSonder"), db,
            QStringLiteral("SELECT Schreibzeichen, UnterschriftMA, GrussMA FROM Personal "
                           "WHERE Schreibzeichen = ?"),
            // an empty text, not NULL: PersonGruss on finds the rows with ''
            {berichtsunterzeichner.isNull() ? QStringLiteral("") : berichtsunterzeichner}, &error);
        if (!error.isEmpty())
            writelogentry(QStringLiteral("queryPersonalSonder: ") + error);
        berichtsdaten[11] = sonder;
    }

    QDir().mkpath(session().eigeneberichtepfad());
    berichtsdatei = findeBerichtsvorlage(berichtsname);
    if (berichtsdatei.isEmpty())
        berichtsdatei = berichtsVorlage(session().programmpfad(), berichtsname);
    berichtsunterzeichner.clear();
}

QString designVorlage(const QString &name, bool zentral) {
    const bool central = zentral && !session().zentraleberichtepfad().isEmpty();
    const QString folder = central ? session().zentraleberichtepfad() : session().eigeneberichtepfad();
    QDir().mkpath(folder);
    const QString target = berichtsVorlage(folder, name);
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
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(xml) != xml.size() || !f.commit()) {
        if (error)
            *error = f.errorString();
        return false;
    }
    QFile::setPermissions(fileName,
                          QFile::permissions(fileName) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

std::optional<QVariant> frxReport1GetValue(const QString &name) {
    const QString n = name.toLower();
    if (n == u"berichtsvariable01")
        return berichtsvariable01;
    if (n == u"berichtsvariable02")
        return berichtsvariable02;
    if (n == u"berichtsvariable03" || n == u"berichtsvariable04" || n == u"berichtartikeldateienpfad" ||
        n == u"werbebild")
        return QString();
    if (n == u"berichtsvariable05")
        return berichtsvariable05;
    if (n == u"berichttempdateipfad")
        return session().programmpfad() + QStringLiteral("temp/");
    return std::nullopt;
}

QList<Report::DataSetPtr> gebundeneDaten() {
    QList<Report::DataSetPtr> out;
    for (int k = 1; k <= 12; ++k)
        if (berichtsdaten[k])
            out << berichtsdaten[k];
    return out;
}

Report::PreparedReport berichtVorbereiten(const Report::Template &t) {
    return Report::prepare(t, gebundeneDaten(), frxReport1GetValue);
}

std::optional<Report::PreparedReport> berichtLaden(QString *error) {
    QList<Report::TemplateError> errors;
    const auto t = Report::loadTemplate(berichtsdatei, &errors);
    if (!t) {
        if (error)
            *error = Report::errorText(errors);
        return std::nullopt;
    }
    return berichtVorbereiten(*t);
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

QString druckerOderStandard(const BerichtsHost &host, const QString &stored, bool *missing) {
    *missing = false;
    if (stored.isEmpty())
        return host.defaultPrinter();
    if (host.printerNames().contains(stored))
        return stored;
    *missing = true;
    return host.defaultPrinter();
}

void BerichtsBearbeitung(BerichtsHost &host) {
    fastreportsettings();
    berichtsdatei = designVorlage(berichtsname, zentraleBerichte());
    host.design(berichtsdatei);
    endOperation();
}

void BerichtsVorschau(BerichtsHost &host) {
    fastreportsettings();
    if (missingTemplate(host))
        return;
    if (auto r = loadOrSay(host))
        host.preview(*r, berichtsdatei);
    endOperation();
}

void BerichtsDruck(BerichtsHost &host) {
    fastreportsettings();
    if (missingTemplate(host))
        return;
    if (auto r = loadOrSay(host)) {
        int copies = session().einstellungenini().kopien(berichtsname);
        if (host.print(*r, QString(), &copies, session().einstellungenini().drucker1()))
            frxReport1AfterPrintReport(berichtsname, copies);
    }
    endOperation();
}

void BerichtsDruckKopie(BerichtsHost &host) {
    fastreportsettings();
    if (missingTemplate(host))
        return;
    Berichtsettings s = readberichtsettings(berichtsname);
    if (session().einstellungenini().drucker2()) {
        if (!host.printOptions(berichtsname, &s)) {
            endOperation();
            return;
        }
        writeberichtsettings(berichtsname, s);
    }
    struct Run {
        int count;
        QString text;
        QString printer;
    };
    const Run runs[] = {{s.anzahlOriginale, s.textOriginale, s.druckerOriginale},
                        {s.anzahlKopien, s.textKopien, s.druckerKopien}};
    for (const Run &run : runs) {
        if (run.count <= 0)
            continue;
        berichtsvariable05 = run.text;
        auto r = loadOrSay(host);
        if (!r)
            break;
        bool missing = false;
        const QString printer = druckerOderStandard(host, run.printer, &missing);
        if (missing)
            host.message(QStringLiteral("Der Drucker \"%1\" ist nicht vorhanden. Es wird der Standarddrucker "
                                        "verwendet.")
                             .arg(run.printer));
        int copies = run.count;
        if (!host.print(*r, printer, &copies, false))
            break;
        frxReport1AfterPrintReport(berichtsname, copies);
    }
    berichtsvariable05.clear();
    endOperation();
}

void pdfSchreiben(BerichtsHost &host, const Report::PreparedReport &r) {
    // The preview's own PDF button comes here without BerichtsExport.
    pdfdateiname = berichtsname + QStringLiteral(".pdf");
    const QString folder =
        !letzterPdfOrdner.isEmpty() && QDir(letzterPdfOrdner).exists() ? letzterPdfOrdner : session().programmpfad();
    QString file = Paths::join(folder, pdfdateiname);
    Report::PdfOptions options = readPdfOptions();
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

void BerichtsExport(BerichtsHost &host) {
    fastreportsettings();
    pdfdateiname = berichtsname + QStringLiteral(".pdf");
    if (missingTemplate(host))
        return;
    if (auto r = loadOrSay(host))
        pdfSchreiben(host, *r);
    endOperation();
}

void berichtsdatenBelegen(const QString &name, const QList<Report::DataSetPtr> &datasets, const QSqlDatabase &db) {
    berichtsname = name;
    for (int i = 1; i <= 10; ++i)
        berichtsdaten[i].reset();
    if (DM2)
        if (QSqlTableModel *sys = DM2->model(QStringLiteral("tablesysdat"))) {
            // The shared model is read only when a window asks for it: a report reads the
            // company data as they are now (edits pending in the options stay).
            if (!sys->isDirty())
                sys->select();
            berichtsdaten[1] = Report::fromModel(sys, QStringLiteral("tablesysdat"));
        }
    if (!berichtsdaten[1] && db.isOpen())
        berichtsdaten[1] = Report::fromQuery(QStringLiteral("tablesysdat"), db, QStringLiteral("SELECT * FROM sysdat"));
    for (int i = 0; i < datasets.size() && i < 9; ++i)
        berichtsdaten[i + 2] = datasets.at(i);
}

void berichtAusfuehren(BerichtsHost &host, Berichtsart art) {
    switch (art) {
    case Berichtsart::Bearbeitung:
        BerichtsBearbeitung(host);
        break;
    case Berichtsart::Vorschau:
        BerichtsVorschau(host);
        break;
    case Berichtsart::Druck:
        BerichtsDruck(host);
        break;
    case Berichtsart::Export:
        BerichtsExport(host);
        break;
    case Berichtsart::DruckKopie:
        BerichtsDruckKopie(host);
        break;
    }
}

} // namespace TGF
