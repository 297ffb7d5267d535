/*
 * Tests that TGF::translation restores a window's stored geometry only on its first call and sets
 * grid tooltips according to each grid's context menu policy. It also tests that Msg's test mode
 * answers questions from a queue and records every message text it is given. The geometry and grid
 * tests each run under a VelmoTest::TempDataRoot.
 */
#include "base/session.h"
#include "base/gf.h"
#include "base/inifile.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "testdb.h"
#include "strictwarnings.h"

#include <QMainWindow>
#include <QTableView>
#include <QtTest>

class TestTranslation : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all test slots, so the warning guard covers every test.
    void initTestCase() { VelmoTest::guardWarnings(); }
    void geometryRestoredOnce();
    void gridHints();
    void messageAnswers();
};

void TestTranslation::geometryRestoredOnce() {
    VelmoTest::TempDataRoot root;
    const QString sec = TGF::geometrySection(QStringLiteral("Mitarbeiter"), TGF::getuserfromwindows());
    IniFile ini(session().forminidatei());
    ini.writeInteger(sec, QStringLiteral("Left"), 40);
    ini.writeInteger(sec, QStringLiteral("Top"), 50);
    ini.writeInteger(sec, QStringLiteral("Right"), 640);
    ini.writeInteger(sec, QStringLiteral("Bottom"), 450);
    QWidget w;
    w.setObjectName(QStringLiteral("Mitarbeiter"));
    TGF::translation(&w);
    // Right and Bottom are stored as edges, so the width is 640 - 40 = 600 and the height is 450 -
    // 50 = 400.
    QCOMPARE(w.geometry(), QRect(40, 50, 600, 400));
    w.setGeometry(100, 100, 300, 300);
    TGF::translation(&w); // a repeat call does not snap the window back
    QCOMPARE(w.geometry(), QRect(100, 100, 300, 300));
    TGF::saveGeometry(&w);
    // The saved Right edge is left plus width, 100 + 300 = 400.
    QCOMPARE(ini.readInteger(sec, QStringLiteral("Right")), 400);
}

void TestTranslation::gridHints() {
    VelmoTest::TempDataRoot root;
    QWidget w;
    w.setObjectName(QStringLiteral("Test"));
    auto *plain = new QTableView(&w);
    plain->setToolTip(QStringLiteral("design hint"));
    auto *menu = new QTableView(&w);
    menu->setContextMenuPolicy(Qt::CustomContextMenu);
    TGF::translation(&w);
    // A table without a custom context menu loses its designer tooltip.
    QVERIFY(plain->toolTip().isEmpty());
    QCOMPARE(menu->toolTip(), QStringLiteral("Hier finden Sie spezielle Funktionen über re.Maustaste (Kontextmenü)"));
}

void TestTranslation::messageAnswers() {
    Msg::Test::enable();
    // Only one answer is queued, so only the first question receives No.
    Msg::Test::queue(int(QMessageBox::No));
    QVERIFY(!Msg::question(nullptr, QStringLiteral("Datensatz löschen?")));
    QVERIFY(Msg::question(nullptr, QStringLiteral("Noch einmal?"))); // default Yes
    Msg::information(nullptr, QStringLiteral("Fertig"));
    QCOMPARE(Msg::Test::shown(), (QStringList{QStringLiteral("Datensatz löschen?"), QStringLiteral("Noch einmal?"),
                                              QStringLiteral("Fertig")}));
    Msg::Test::enable(false);
}

QTEST_MAIN(TestTranslation)
#include "test_translation.moc"
