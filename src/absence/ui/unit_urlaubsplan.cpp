/*
 * Shows the vacations of one to twelve months of a year in a multi-month planner. Year, start
 * month and month count come from three spin boxes. On each show the program asks for, they are
 * seeded from the ini file, or with the current year, month 1 and 3 months, and they are written
 * back on close. aktualisieren reads the period's rows, turns them into bars and makes the plan
 * read-only without the absence right. Each spin change reads again unless the boxes are being
 * filled. Dragging a bar stores the move in moveBar and then re-reads. Printing and the HTML page
 * use the same layout, and a reconnect drops the bars and re-reads a visible window.
 */
#include "absence/ui/unit_urlaubsplan.h"

#include "base/gf.h"
#include "base/clock.h"
#include "base/session.h"
#include "base/inifile.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "common/security.h"
#include "data/db.h"
#include "data/connectionuser.h"
#include "platform/ui/multimonthplanner.h"

#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

using Absence::Fehlzeit;

TUrlaubsplan::TUrlaubsplan(const QSqlDatabase &db, IniFile *ini, QWidget *parent)
    : QWidget(parent, Qt::Window), m_db(db), m_ini(ini) {
    setObjectName(QStringLiteral("Urlaubsplan"));
    setWindowTitle(QStringLiteral("Urlaubsplan"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The tooltip falls back to the button text when no hint is given.
    const auto action = [bar](const QString &name, const QString &text, const QString &hint = QString()) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        a->setToolTip(hint.isEmpty() ? text : hint);
        return a;
    };
    connect(action(QStringLiteral("btnSchliessen"), QStringLiteral("Fenster schliessen")), &QAction::triggered, this,
            &QWidget::close);
    connect(action(QStringLiteral("btnDrucken"), QStringLiteral("Layout drucken")), &QAction::triggered, this,
            &TUrlaubsplan::drucken);
    connect(action(QStringLiteral("btnAktualisieren"), QStringLiteral("aktualisieren")), &QAction::triggered, this,
            &TUrlaubsplan::aktualisieren);
    connect(action(QStringLiteral("btnHtml"), QStringLiteral("html-Datei"),
                   QStringLiteral("als html-Datei speichern und im Browser anzeigen")),
            &QAction::triggered, this, &TUrlaubsplan::htmlDatei);
    bar->addSeparator();
    const auto field = [this, bar](const QString &name, const QString &label, int lo, int hi) {
        bar->addWidget(new QLabel(QStringLiteral("  ") + label + QStringLiteral(" "), bar));
        auto *s = new QSpinBox(bar);
        s->setObjectName(name);
        s->setRange(lo, hi);
        bar->addWidget(s);
        // Every change of any of the three boxes reads the plan again, except while showEvent
        // fills them.
        connect(s, &QSpinBox::valueChanged, this, [this] {
            if (!m_filling)
                aktualisieren();
        });
        return s;
    };
    // Year, start month and count are bounded here. A start of 11 with 3 months runs into the next
    // year, and the period computed in aktualisieren covers that.
    m_jahr = field(QStringLiteral("Jahr"), QStringLiteral("Jahr"), 1990, 2100);
    m_start = field(QStringLiteral("Startmonat"), QStringLiteral("Startmonat"), 1, 12);
    m_anzahl = field(QStringLiteral("AnzahlMonate"), QStringLiteral("Anzahl Monate"), 1, 12);
    v->addWidget(bar);
    m_planner = new MultiMonthPlanner(this);
    m_planner->setObjectName(QStringLiteral("DBMultiMonthPlanner1"));
    // The planner's accept-or-reject answer for a drag is exactly moveBar's result.
    m_planner->setMoveHandler(
        [this](const Planner::Item &item, const QDate &s, const QDate &e) { return moveBar(item, s, e); });
    // A drag the planner refuses shows why: the missing absence right.
    connect(m_planner, &MultiMonthPlanner::moveRefused, this,
            [this] { Msg::information(this, Security::absenceRightMessage()); });
    v->addWidget(m_planner, 1);
    resize(1200, 700);
    TGF::translation(this);
    TGF::fitToScreen(this);
    // The plan's rows are read again after a reconnect.
    new ConnectionHooks(this, m_db.name(),
                        {{},
                         [this] {
                             m_planner->clearItems();
                             m_rows.clear();
                         },
                         [this] {
                             // Only a visible window reads at once. A hidden one reads on its next
                             // show, which calls aktualisieren.
                             if (isVisible())
                                 aktualisieren();
                         }});
}

void TUrlaubsplan::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Shows from the window system, such as restoring a minimized window, keep the values the user
    // set. Only shows the program asks for reload the settings.
    if (e->spontaneous())
        return;
    const Absence::UrlaubsplanEinstellung s =
        m_ini ? Absence::urlaubsplanLesen(*m_ini, Clock::today().year())
              : Absence::UrlaubsplanEinstellung{Clock::today().year(), 1, 3};
    // m_filling keeps the three setValue calls from starting three reads; the single read follows
    // below.
    m_filling = true;
    m_jahr->setValue(s.jahr);
    m_start->setValue(s.startMonat);
    m_anzahl->setValue(s.anzahlMonate);
    m_filling = false;
    aktualisieren();
}

void TUrlaubsplan::aktualisieren() {
    // Without the right of the absence form the plan is only read.
    m_planner->setReadOnly(!Security::holdsAbsenceRight());
    // The layout follows the spin boxes even without a database, so an empty plan still has the
    // right months.
    m_planner->setYear(m_jahr->value(), m_start->value(), m_anzahl->value());
    if (!m_db.isValid())
        return;
    const QDate first(m_jahr->value(), m_start->value(), 1);
    // For example, year Y, start 11 and 3 months give first as November 1 of Y. Three months on is
    // February 1 of Y+1, and one day less makes last January 31 of Y+1.
    const QDate last = first.addMonths(m_anzahl->value()).addDays(-1);
    try {
        m_rows = Absence::urlaubsplanZeilen(m_db, first, last);
    } catch (const Db::Error &err) {
        // After a failed read the rows are emptied, so the planner below is set to no bars rather
        // than keeping the old ones.
        m_rows.clear();
        Msg::error(this, QStringLiteral("Der Urlaubsplan konnte nicht gelesen werden.\n\n") + err.message());
    }
    m_planner->setItems(Absence::urlaubsplanBalken(m_rows));
}

bool TUrlaubsplan::moveBar(const Planner::Item &item, const QDate &start, const QDate &end) {
    int i = 0;
    // The bar's key is the row's id. A bar with no matching row is rejected and nothing is stored.
    while (i < m_rows.size() && m_rows.at(i).id != item.key)
        ++i;
    if (i == m_rows.size())
        return false;
    Fehlzeit f = m_rows.at(i);
    QString msg;
    try {
        // An empty message means the move was stored. Any text, whether from the save or from a
        // database error, rejects the drag and is shown.
        msg = Absence::savePlannerMove(m_db, f, f.personalnummer, start, end, Clock::now(), session().anmeldename());
    } catch (const Db::Error &err) {
        msg = err.message();
    }
    if (!msg.isEmpty())
        Msg::warning(this, msg);
    // The bar texts carry the booked days: read the plan again once the drag has ended.
    QMetaObject::invokeMethod(this, [this] { aktualisieren(); }, Qt::QueuedConnection);
    return msg.isEmpty();
}

bool TUrlaubsplan::htmlDatei() {
    QString firma;
    try {
        firma = Absence::firmenname(m_db);
    } catch (const Db::Error &e) {
        // The page is still made, with an empty company line.
        TGF::writelogentry(QStringLiteral("Firmenname für den Urlaubsplan nicht gelesen: ") + e.message());
    }
    const QString header = Absence::kopfzeile(firma, QStringLiteral("Urlaubsplan"), Clock::now());
    // The page uses the bars the planner holds now, laid out for the spin box values, without
    // reading the database again.
    const QString page =
        Planner::multiMonthHtml(Planner::MultiMonthLayout(m_jahr->value(), m_start->value(), m_anzahl->value()),
                                m_planner->items(), {QStringLiteral("Urlaubsplan"), header, 90, QStringLiteral("-2")});
    QString error;
    const QString file = QStringLiteral("urlaubsplan.html");
    // The page is written into the program directory. On failure the file name and the reason are
    // shown, and nothing is opened.
    if (!Absence::htmlSchreiben(session().programmpfad(), file, header, page, &error)) {
        Msg::error(this, QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.\n\n").arg(file) + error);
        return false;
    }
    const QString path = QDir(session().programmpfad()).filePath(file);
    Msg::openFile(this, path, Absence::htmlOhneBrowser(path));
    return true;
}

void TUrlaubsplan::printOn(QPrinter &printer) {
    // A month is 31 days wide: the page lies across.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(windowTitle());
    QPainter p(&printer);
    // The planner fits the plan onto the page, with the window title and the program name.
    m_planner->print(p, printer, windowTitle(), QStringLiteral("VelmoPersonal"));
}

void TUrlaubsplan::drucken() {
    // The orientation and the name are set before the dialog so that it offers them. printOn sets
    // the orientation again for callers that skip the dialog.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    // The dialog proposes the job name as the file name.
    printer.setDocName(windowTitle());
    QPrintDialog dlg(&printer, this);
    dlg.setWindowTitle(QStringLiteral("Urlaubsplan drucken"));
    if (dlg.exec() == QDialog::Accepted)
        printOn(printer);
}

void TUrlaubsplan::closeEvent(QCloseEvent *e) {
    TGF::saveGeometry(this);
    // With no ini nothing is stored. A failed write only warns, and the window still closes.
    if (m_ini &&
        !Absence::urlaubsplanSchreiben(*m_ini, {m_jahr->value(), m_start->value(), m_anzahl->value()}))
        Msg::warning(this, QStringLiteral("Die Einstellungen des Urlaubsplans konnten nicht gespeichert werden."));
    e->accept();
}
