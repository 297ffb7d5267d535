// Linked into every window test: every Qt warning fails the running test, except the
// offscreen platform's notices of what it cannot do (it has no window manager). Inside a
// test function they go through QTest::failOnWarning (QTest::ignoreMessage still takes an
// expected one); after the tests, while the program ends, one of them ends it with a
// failure exit code.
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

QtMessageHandler g_previous = nullptr;

// The handler before and after the tests run (QTest has its own while they run).
void outsideTests(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (g_previous)
        g_previous(type, context, message);
    if ((type == QtWarningMsg || type == QtCriticalMsg) && message.contains(faultPattern())) {
        std::fprintf(stderr, "FAIL!  : Qt warning outside a test function: %s\n", qPrintable(message));
        std::fflush(stderr);
        std::_Exit(1);
    }
}

// QTest forgets its fail-on-warning list after every test row: it is set again as soon
// as the next row delivers its first event.
class FailOnWarnings : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *, QEvent *) override {
        const char *function = QTest::currentTestFunction();
        if (!function) {
            m_function = nullptr;
            return false;
        }
        const char *tag = QTest::currentDataTag();
        if (function != m_function || tag != m_tag || !m_set) {
            m_function = function;
            m_tag = tag;
            m_set = true;
            QTest::failOnWarning(faultPattern());
        }
        return false;
    }

private:
    const char *m_function = nullptr;
    const char *m_tag = nullptr;
    bool m_set = false;
};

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

void watchEvents() {
    qApp->installEventFilter(new FailOnWarnings(qApp));
}
Q_COREAPP_STARTUP_FUNCTION(watchEvents)

} // namespace
