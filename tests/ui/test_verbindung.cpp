// The shared connection closes and opens again under open windows: backup, repair and a
// reconnect. Pending edits are saved first or the close is refused with the reason; every
// window reads its rows again afterwards. (The warnings of a connection used after it was
// closed fail every window test by themselves.)
#include "app/unit1.h"
#include "base/ui/msgbox.h"
#include "common/security.h"
#include "data/connectionuser.h"
#include "data/dataset.h"
#include "data/db.h"
#include "common/ui/dbgrid.h"
#include "data/dm2.h"
#include "form1fixture.h"
#include "logintables.h"
#include "personnel/ui/unit_mitarbeiter.h"
#include "personnel/ui/unit_personalliste.h"
#include "testdb.h"
#include "uitest.h"
#include "strictwarnings.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {
QVariant sharedScalar(const QString &sql, const QVariantList &params = {}) {
    return Db::scalar(DM2->ADOConnection1(), sql, params);
}

// The datasets of the shown windows that hold rows now, by window and name (a window may
// make a dataset afresh when it reads again).
QStringList openDatasets() {
    QStringList open;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible())
            for (Dataset *ds : w->findChildren<Dataset *>())
                if (ds->isOpen())
                    open << w->objectName() + u'/' + ds->objectName();
    open.sort();
    return open;
}

// Closes the modal window a triggered action opens, as the user would.
void closeNextModal() {
    QTimer::singleShot(0, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
}
} // namespace

class TestVerbindung : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); Security::Test::setMinimalCost(true); }
    void windowsOutliveReconnect_data();
    void windowsOutliveReconnect();
    void refusedSaveKeepsConnection();
    void refusalShownOnce();
};

void TestVerbindung::windowsOutliveReconnect_data() {
    QTest::addColumn<QString>("engine");
    QTest::addColumn<QString>("job");
    for (const QString &e : VelmoTest::engines()) {
        // Backup and repair work on the database file only.
        if (e == QLatin1String("sqlite")) {
            QTest::newRow("sqlite: Datensicherung") << e << QStringLiteral("ActDatensicherung");
            QTest::newRow("sqlite: Datenbankreparatur") << e << QStringLiteral("ActDatenbankreparatur");
        }
        QTest::newRow(qPrintable(e + QStringLiteral(": Wiederverbinden"))) << e << QString();
    }
}

void TestVerbindung::windowsOutliveReconnect() {
    QFETCH(QString, engine);
    QFETCH(QString, job);
    Start s(engine);
    QVERIFY(s.run());
    QCOMPARE(int(s.form->startState()), int(TForm1::StartState::Started));
    // The program is the only user of the database (the repair needs it alone).
    Db::closeConnection(s.shared->connectionName());
    VelmoTest::addUser(DM2->ADOConnection1(), 1, QStringLiteral("muster"), QString(), true);
    Db::run(DM2->ADOConnection1(), QStringLiteral("UPDATE Personal SET Vorname = ? WHERE Personalnummer = 1"),
            {QStringLiteral("Max")});

    // The employee record opened and closed again: the step that used to crash.
    s.act("ActPersonalverwaltung")->trigger();
    QCoreApplication::processEvents();
    TMitarbeiter::instance()->close();

    // Every window that reads the database: kept ones stay open, modal ones are closed.
    for (const char *name :
         {"ActPersonalverwaltung", "ActPersonalliste", "ActFehlzeitenBearbeiten", "ActListeUeberstunden",
          "ActPlaner", "ActUrlaubsplan", "actKalender", "actinternemitteilungen", "actzeiterfassung",
          "actserienbriefvorlagen", "ActEinstellungen", "actFormularcenter", "ActResturlaub", "actStatistik",
          "actgeburtstagsliste", "ActAbteilungen", "ActFehlarten", "actdatenexport"}) {
        QAction *a = s.act(name);
        if (!a || !a->isEnabled())
            continue;
        closeNextModal();
        a->trigger();
        QCoreApplication::processEvents();
    }
    // The quick search of the dashboard, closed without a choice.
    s.form->activateWindow();
    s.form->wwDBEdit3->setFocus();
    QTest::keyClicks(s.form->wwDBEdit3, QStringLiteral("mus"));
    closeNextModal();
    QTest::keyClick(s.form->wwDBEdit3, Qt::Key_Return);
    QCoreApplication::processEvents();

    // One field typed in the employee record, then the user turns to the main window.
    TMitarbeiter *ma = TMitarbeiter::showEmployee(1);
    QVERIFY(QTest::qWaitForWindowActive(ma));
    auto *vorname = qobject_cast<QLineEdit *>(ma->fieldWidget(QStringLiteral("Vorname")));
    QVERIFY(vorname);
    vorname->setFocus();
    vorname->selectAll();
    QTest::keyClicks(vorname, QStringLiteral("Moritz"));
    QApplication::setActiveWindow(s.form.get());
    QVERIFY(QTest::qWaitFor([&s] { return QApplication::activeWindow() == s.form.get(); }));
    QVERIFY(ma->tablePersonal()->isEditing());

    const QStringList before = openDatasets();
    QVERIFY(before.size() >= 5);
    Msg::Test::clear();
    if (job.isEmpty()) {
        QVERIFY(s.form->datenbanktrennen());
        QVERIFY(!QSqlDatabase::contains(QLatin1String(TDM2::kShared)));
        s.form->Timer1Timer();
    } else {
        // The backup's file dialog is cancelled (no answer queued).
        s.act(qPrintable(job))->trigger();
    }
    QCoreApplication::processEvents();

    QCOMPARE(int(s.form->startState()), int(TForm1::StartState::Started));
    QVERIFY(DM2->connected());
    QCOMPARE(sharedScalar(QStringLiteral("SELECT Vorname FROM Personal WHERE Personalnummer = 1")).toString(),
             QStringLiteral("Moritz"));
    const QStringList after = openDatasets();
    for (const QString &ds : before)
        QVERIFY2(after.contains(ds), qPrintable(ds));
    QCOMPARE(ma->tablePersonal()->value(QStringLiteral("Vorname")).toString(), QStringLiteral("Moritz"));
    QCOMPARE(vorname->text(), QStringLiteral("Moritz"));
    auto *liste = VelmoTest::topLevel<TPersonalliste>();
    QVERIFY(liste);
    QVERIFY(liste->findChild<Dataset *>()->rowCount() >= 1);
    for (const QString &m : Msg::Test::shown())
        QVERIFY2(!m.contains(QLatin1String("Fehler")) && !m.contains(QLatin1String("nicht")), qPrintable(m));
}

void TestVerbindung::refusedSaveKeepsConnection() {
    Start s(QStringLiteral("sqlite"));
    QVERIFY(s.run());
    Db::closeConnection(s.shared->connectionName());
    VelmoTest::addUser(DM2->ADOConnection1(), 1, QStringLiteral("muster"), QString(), true);
    // A row whose rule refuses it, still pending.
    Dataset ds(DM2->ADOConnection1(), QStringLiteral("Personal"));
    const QString reason = QStringLiteral("Bitte einen Nachnamen eingeben.");
    ds.addBeforePostHook([&reason](DatasetRow &r) {
        if (r.value(QStringLiteral("Nachname")).toString().isEmpty())
            throw DatasetRefused(reason);
    });
    ds.open();
    QVERIFY(ds.setValue(QStringLiteral("Nachname"), QString()));

    for (const char *job : {"ActDatensicherung", "ActDatenbankreparatur", "ActNetzwerkeinstellungen"}) {
        Msg::Test::clear();
        s.act(job)->trigger();
        QVERIFY2(!Msg::Test::shown().isEmpty() && Msg::Test::shown().last().endsWith(reason), job);
        QVERIFY(DM2->connected());
        QVERIFY(ds.isEditing());
    }
    // The end of the program is refused as well; with the input mended it goes through.
    Msg::Test::clear();
    QVERIFY(!s.form->FormCloseQuery());
    QVERIFY(Msg::Test::shown().last().endsWith(reason));
    QVERIFY(ds.setValue(QStringLiteral("Nachname"), QStringLiteral("MUSTERMANN")));
    QVERIFY(s.form->datenbanktrennen());
    QVERIFY(!ds.isOpen());
    s.form->Timer1Timer();
    QVERIFY(ds.isOpen());
    QCOMPARE(sharedScalar(QStringLiteral("SELECT Nachname FROM Personal WHERE Personalnummer = 1")).toString(),
             QStringLiteral("MUSTERMANN"));
}

// A cell typed in the staff list that its rule refuses: the backup is refused, and the
// reason is shown once (by the list's own message box), not again by the main window.
void TestVerbindung::refusalShownOnce() {
    Start s(QStringLiteral("sqlite"));
    QVERIFY(s.run());
    Db::closeConnection(s.shared->connectionName());
    VelmoTest::addUser(DM2->ADOConnection1(), 1, QStringLiteral("muster"), QString(), true);
    s.act("ActPersonalliste")->trigger();
    auto *liste = VelmoTest::topLevel<TPersonalliste>();
    QVERIFY(liste);
    QVERIFY(QTest::qWaitForWindowExposed(liste));
    DBGrid *grid = liste->findChild<DBGrid *>();
    int col = -1;
    for (int c = 0; c < grid->model()->columnCount() && col < 0; ++c)
        if (grid->fieldAt(c) == QLatin1String("Personalnummer"))
            col = c;
    QVERIFY(col >= 0);
    const QModelIndex cell = grid->model()->index(0, col);
    grid->scrollTo(cell);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).center());
    QTest::keyClicks(grid->viewport(), QStringLiteral("99"));

    const QString reason = QStringLiteral("Die Personalnummer kann nach dem ersten Speichern nicht mehr geändert werden.");
    Msg::Test::clear();
    s.act("ActDatensicherung")->trigger();
    QCOMPARE(Msg::Test::shown(), QStringList{reason});
    QVERIFY(DM2->connected());
    QCOMPARE(sharedScalar(QStringLiteral("SELECT COUNT(*) FROM Personal WHERE Personalnummer = 1")).toInt(), 1);
    liste->findChild<Dataset *>()->cancel();
}

QTEST_MAIN(TestVerbindung)
#include "test_verbindung.moc"
