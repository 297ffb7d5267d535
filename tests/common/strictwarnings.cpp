// Linked into every test. Before and after the tests (while the program starts and ends) a
// warning ends the program with a failure exit code. While they run, QTest has its own
// message handler; guardWarnings() puts one in front of it that arms QTest::failOnWarning
// for the row that is running before QTest sees the warning, so a warning fails its row
// from the row's first line (init(), data work, before any event), and an announced one
// (QTest::ignoreMessage) still passes, since QTest checks those first.
#include "strictwarnings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const QRegularExpression &faultPattern() {
    static const QRegularExpression re(QStringLiteral("^(?!This plugin does not support )"));
    return re;
}

bool isFault(QtMsgType type, const QString &message) {
    return (type == QtWarningMsg || type == QtCriticalMsg) && message.contains(faultPattern());
}

QtMessageHandler g_previous = nullptr; // before the tests: Qt's default
QtMessageHandler g_qtest = nullptr;    // QTest's, while the tests run

void outsideTests(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (g_previous)
        g_previous(type, context, message);
    if (isFault(type, message)) {
        std::fprintf(stderr, "FAIL!  : Qt warning outside a test function: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(1);
    }
}

void insideTests(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // QTest forgets its fail-on-warning list after every row: arm it for this one again.
    if (isFault(type, message) && QTest::currentTestFunction())
        QTest::failOnWarning(faultPattern());
    g_qtest(type, context, message);
}

// A session without XDG_RUNTIME_DIR (a container, a CI runner) gets a private one as a
// desktop session has, so that Qt's notice about its absence is not taken for a fault.
void ensureRuntimeDir() {
    if (qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        return;
    const QString dir = QDir::tempPath() + QStringLiteral("/velmo-runtime-%1").arg(::getuid());
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
}

void installAtStart() {
    ensureRuntimeDir();
    g_previous = qInstallMessageHandler(outsideTests);
}
Q_CONSTRUCTOR_FUNCTION(installAtStart)

} // namespace

void VelmoTest::guardWarnings() {
    if (g_qtest)
        return;
    // QTest's handler was installed when the run began; when the run ends QTest puts
    // outsideTests back in place of this one.
    g_qtest = qInstallMessageHandler(insideTests);
}
