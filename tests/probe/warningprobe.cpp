// Shows that the warning guard holds from a row's first line: a warning before any event
// fails its row, an announced one passes. Built once without and once with a window
// application; the test passes when the output shows both outcomes.
#include "strictwarnings.h"

#include <QtTest>
#ifdef PROBE_WINDOWS
#include <QApplication>
#endif

class WarningProbe : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { VelmoTest::guardWarnings(); }
    void announced() {
        QTest::ignoreMessage(QtWarningMsg, "probe warning");
        qWarning("probe warning");
    }
    void unannounced_data() {
        QTest::addColumn<int>("n");
        QTest::newRow("first") << 1;
        QTest::newRow("second") << 2;
    }
    void unannounced() { qWarning("probe warning"); }
};

#ifdef PROBE_WINDOWS
QTEST_MAIN(WarningProbe)
#else
QTEST_GUILESS_MAIN(WarningProbe)
#endif
#include "warningprobe.moc"
