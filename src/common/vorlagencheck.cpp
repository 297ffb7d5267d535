/*
 * Keeps a fixed list of report templates and text lists with their dates, decides for each whether
 * the local copy is current, and lets one Checker fetch the stale ones from the server one at a
 * time. Checker walks the list through the event loop: nextRow skips rows to keep and starts a
 * single download, and the download's finished signal lands in downloaded, which marks the row and
 * schedules nextRow again. m_row is the shared cursor, with -1 meaning idle, and m_checked holds
 * the per-row marks.
 */
#include "common/vorlagencheck.h"

#include "common/download.h"
#include "base/gf.h"
#include "base/session.h"
#include "base/paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace VorlagenCheck {

// Reads "DD.MM.YYYY" by position: "13.01.2017" gives year 2017, month 1, day 13.
QDate listDate(const QString &text) {
    return QDate(text.right(4).toInt(), text.mid(3, 2).toInt(), text.left(2).toInt());
}

const QList<Entry> &entries() {
    // The report templates and text lists of the program with the dates of their
    // current versions.
    static const QList<Entry> list = [] {
        static const char *const rows[][2] = {
            {"Etiketten", "15.12.2009"},
            {"FZnachFehlart", "27.11.2006"},
            {"FZnachMitarbeiter", "27.11.2006"},
            {"FehlzeitenMonatsstatistik", "24.06.2010"},
            {"Geburtstagsliste", "13.11.2009"},
            {"Glueckwunschbrief", "13.11.2009"},
            {"ListeResturlaub", "27.11.2006"},
            {"ListeUeberstunden", "25.02.2010"},
            {"PersonalBarcode", "23.11.2009"},
            {"Personalbogen", "27.11.2006"},
            {"Personalliste", "15.12.2009"},
            {"PersonallisteNachAbteilungen", "15.12.2009"},
            {"PersonallisteNachArbeitsgruppen", "15.12.2009"},
            {"PersonallisteNachBetriebsstaetten", "15.12.2009"},
            {"Planungsliste", "27.11.2006"},
            {"Serienbriefliste", "14.11.2009"},
            {"Termine", "13.11.2009"},
            {"feiertageneu.txt", "13.01.2017"},
            {"PDFmehrseitig", "23.11.2009"},
            {"laenderneu.txt", "23.11.2009"},
        };
        QList<Entry> l;
        for (const auto &r : rows) {
            const QString name = QString::fromLatin1(r[0]);
            // Text lists keep their name as the path below the root; templates get ".vrt" and
            // "reports/", so "Etiketten" becomes "reports/Etiketten.vrt".
            if (name.endsWith(QLatin1String(".txt")))
                l.append({name, name, listDate(QString::fromLatin1(r[1]))});
            else
                l.append({name + QStringLiteral(".vrt"), QStringLiteral("reports/") + name + QStringLiteral(".vrt"),
                          listDate(QString::fromLatin1(r[1]))});
        }
        return l;
    }();
    return list;
}

Action decide(const QString &localFile, const QDate &listDate) {
    const QFileInfo fi(localFile);
    if (localFile.isEmpty() || !fi.isFile())
        return Action::Download;
    // Kept only when modified strictly after 00:00 of the list date, local time; a file stamped
    // exactly at midnight is fetched.
    return fi.lastModified() > listDate.startOfDay() ? Action::Keep : Action::Download;
}

QString serverFolder(const QString &baseUrl) {
    QString b = baseUrl.trimmed();
    while (b.endsWith(u'/'))
        b.chop(1);
    return b + QStringLiteral("/secure/VelmoPersonal/");
}

Checker::Checker(QObject *parent) : QObject(parent), m_download(new HttpDownload(this)) {
    connect(m_download, &HttpDownload::finished, this, &Checker::downloaded);
}

Checker *Checker::instance() {
    // Parented to the application, so the marks outlive any window that reads them.
    static Checker *c = new Checker(qApp);
    return c;
}

void Checker::start(const QString &baseUrl, const UpdateCheck::Proxy &proxy, const QString &root) {
    if (isRunning() || baseUrl.trimmed().isEmpty())
        return;
    m_base = serverFolder(baseUrl);
    m_root = root.isEmpty() ? session().programmpfad() : root;
    m_download->setProxy(proxy);
    m_checked = QList<bool>(entries().size(), false);
    // Setting the cursor before the timer fires makes isRunning true at once, so a second start
    // returns.
    m_row = 0;
    // the rows follow one another through the event loop: the start is not held up
    QTimer::singleShot(0, this, &Checker::nextRow);
}

void Checker::nextRow() {
    while (m_row >= 0 && m_row < entries().size()) {
        const Entry &e = entries().at(m_row);
        const QString own = Paths::join(m_root, e.relative);
        // A shared copy only decides whether to fetch; a download always goes to the file below
        // the root.
        const QString local = QFileInfo::exists(own) ? own : Paths::findSharedFile(e.relative);
        if (decide(local, e.date) == Action::Keep) {
            m_checked[m_row] = true;
            emit rowChecked(m_row, true);
            ++m_row;
            continue;
        }
        m_download->start(QUrl(m_base + e.name), own);
        return;
    }
    m_row = -1;
    emit finished();
}

void Checker::downloaded(bool ok, const QString &error) {
    // A finished signal that arrives after the check has ended is ignored.
    if (m_row < 0)
        return;
    if (!ok)
        TGF::writelogentry(QStringLiteral("Berichtsvorlage %1 nicht geladen: %2").arg(entries().at(m_row).name, error));
    m_checked[m_row] = ok;
    emit rowChecked(m_row, ok);
    ++m_row;
    // Going back through the event loop means the next download never starts inside this handler.
    QTimer::singleShot(0, this, &Checker::nextRow);
}

} // namespace VorlagenCheck
