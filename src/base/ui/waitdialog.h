#pragma once
// The wait of a long job that the window's thread waits for (a query, the repair): the
// windows keep repainting; after a moment a window with the job's text and "Abbrechen"
// shows, and only it takes input, so nothing else changes data meanwhile.
#include <QElapsedTimer>
#include <QProgressDialog>
#include <functional>

class WaitDialog {
public:
    WaitDialog(QWidget *parent, const QString &text, const QString &objectName);
    // Lets the windows repaint; false once "Abbrechen" was pressed (or Esc). The job calls
    // it every few milliseconds.
    bool keepWaiting();
    std::function<bool()> callback() {
        return [this] { return keepWaiting(); };
    }
    // Hides the wait, e.g. for a question; it shows again after a moment of waiting.
    void pause();

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_running;
};
