#include "base/ui/waitdialog.h"

#include "base/ui/gf_ui.h"

#include <QCoreApplication>

namespace {
// A job that ends within this time shows no wait.
constexpr int kShowAfterMs = 300;
} // namespace

WaitDialog::WaitDialog(QWidget *parent, const QString &text, const QString &objectName)
    : m_dialog(text, QStringLiteral("Abbrechen"), 0, 0, parent) {
    m_dialog.setObjectName(objectName);
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(0);
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
    // the dialog's own timer would show it after a few seconds even when hidden, over a
    // message that follows a short job
    m_dialog.reset();
    m_dialog.hide();
    m_running.start();
}

bool WaitDialog::keepWaiting() {
    if (!m_dialog.isVisible() && m_running.elapsed() > kShowAfterMs)
        m_dialog.show();
    // Until the modal wait shows, input waits; then it goes to the wait alone.
    if (m_dialog.isVisible())
        QCoreApplication::processEvents();
    else
        TGF::repaintWithoutInput();
    return !m_dialog.wasCanceled();
}

void WaitDialog::pause() {
    m_dialog.hide();
    m_running.restart();
}
