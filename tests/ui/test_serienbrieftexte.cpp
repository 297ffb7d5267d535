#include "base/ui/msgbox.h"
#include "common/ui/richtextdialog.h"
#include "data/dataset.h"
#include "data/db.h"
#include "personnel/ui/unit_serienbrieftexte.h"
#include "strictwarnings.h"
#include "testdb.h"
#include "uitest.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

class TestSerienbrieftexte : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void init() {
        Msg::Test::enable();
        Msg::Test::clear();
    }
    void cleanup() { Msg::Test::enable(false); }
    void typedLetter_data() { VelmoTest::addEngineRows(); }
    void typedLetter();
    void recordKeys_data() { VelmoTest::addEngineRows(); }
    void recordKeys();
};

namespace {
using VelmoTest::onModal;

void clickAction(QWidget *w, const QString &text) {
    auto *bar = w->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
    for (QAction *a : bar->actions())
        if (a->text() == text) {
            QTest::mouseClick(bar->widgetForAction(a), Qt::LeftButton);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no action ") + text));
}

QString stored(const QSqlDatabase &db, const char *column, const char *letter) {
    return Db::scalar(db, QStringLiteral("SELECT %1 FROM SchnellBrief WHERE Beschreibung = ?").arg(QLatin1String(column)),
                      {QLatin1String(letter)})
        .toString();
}
} // namespace

// A letter is typed in as a user does: its name counts from the first keystroke, the
// texts come from the rich-text editor, the close takes over what is being typed.
void TestSerienbrieftexte::typedLetter() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase sdb(engine);
    const QSqlDatabase db = sdb.db();
    Db::run(db, QStringLiteral("INSERT INTO SchnellBrief (Beschreibung, Betreff, Text, Gruss) VALUES (?, ?, ?, ?)"),
            {QStringLiteral("Einladung"), QStringLiteral("Zur Feier"), QStringLiteral("<p>Wir <b>feiern</b></p>"),
             QStringLiteral("Viele Grüße")});
    TSerienbrieftexte w(db);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(w.beschreibung()->text(), QStringLiteral("Einladung"));
    QCOMPARE(w.textField(QStringLiteral("Text"))->toPlainText(), QStringLiteral("Wir feiern"));
    QCOMPARE(w.textField(QStringLiteral("Betreff"))->objectName(), QStringLiteral("SerienbriefBetreff"));

    // A new letter: the name is the row's from its first keystroke.
    clickAction(&w, QStringLiteral("Neu"));
    QVERIFY(w.beschreibung()->hasFocus());
    QTest::keyClicks(w.beschreibung(), QStringLiteral("Z"));
    QCOMPARE(int(w.tableserienbriefe()->state()), int(Dataset::State::Insert));
    QCOMPARE(w.tableserienbriefe()->value(QStringLiteral("Beschreibung")).toString(), QStringLiteral("Z"));
    QTest::keyClicks(w.beschreibung(), QStringLiteral("usage"));
    // A double-click edits the body; the edited text is the row's.
    onModal([](QDialog *d) {
        auto *r = qobject_cast<RichTextDialog *>(d);
        QVERIFY(r);
        QTest::keyClicks(r->editor(), QStringLiteral("Wir kommen gern"));
        r->accept();
    });
    QTest::mouseDClick(w.textField(QStringLiteral("Text"))->viewport(), Qt::LeftButton);
    QCOMPARE(w.textField(QStringLiteral("Text"))->toPlainText(), QStringLiteral("Wir kommen gern"));
    clickAction(&w, QStringLiteral("Übernehmen"));
    QVERIFY(!w.tableserienbriefe()->isEditing());
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("SchnellBrief")), 2);
    QVERIFY(stored(db, "Text", "Zusage").contains(QStringLiteral("Wir kommen gern")));

    // Choosing a letter (with the keys: the first one) shows it; a changed name is stored
    // when the window closes.
    w.auswahl()->setFocus();
    QTest::keyClick(w.auswahl(), Qt::Key_Home);
    QCOMPARE(w.auswahl()->currentText(), QStringLiteral("Einladung"));
    QCOMPARE(w.beschreibung()->text(), QStringLiteral("Einladung"));
    QCOMPARE(w.textField(QStringLiteral("Betreff"))->toPlainText(), QStringLiteral("Zur Feier"));
    // The editor dialog may have left the window inactive: a click needs it active.
    w.activateWindow();
    QTRY_VERIFY(QApplication::activeWindow() == &w);
    QTest::mouseClick(w.beschreibung(), Qt::LeftButton);
    w.beschreibung()->selectAll();
    QTest::keyClicks(w.beschreibung(), QStringLiteral("Einladung 2027"));
    w.close();
    QCOMPARE(stored(db, "Betreff", "Einladung 2027"), QStringLiteral("Zur Feier"));
    QVERIFY(Msg::Test::shown().isEmpty());
}

// The keys of the record windows: Strg+N starts a letter in its name, Strg+S stores it.
void TestSerienbrieftexte::recordKeys() {
    QFETCH(QString, engine);
    VelmoTest::SchemaDatabase sdb(engine);
    const QSqlDatabase db = sdb.db();
    TSerienbrieftexte w(db);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    for (const char *name : {"Absage", "Zusage"}) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_N,
                        Qt::ControlModifier);
        QCOMPARE(int(w.tableserienbriefe()->state()), int(Dataset::State::Insert));
        QVERIFY(w.beschreibung()->hasFocus());
        QTest::keyClicks(w.beschreibung(), QLatin1String(name));
        QTest::keyClick(w.beschreibung(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY2(!w.tableserienbriefe()->isEditing(), name);
        QCOMPARE(VelmoTest::countRows(db, QStringLiteral("SchnellBrief"), QStringLiteral("Beschreibung = ?"),
                                      {QLatin1String(name)}),
                 1);
    }
    QCOMPARE(VelmoTest::countRows(db, QStringLiteral("SchnellBrief")), 2);
    QVERIFY(Msg::Test::shown().isEmpty());
}

QTEST_MAIN(TestSerienbrieftexte)
#include "test_serienbrieftexte.moc"
