#pragma once
// The report-template check: the report templates and text lists this program ships are
// compared with a list of dates and fetched again from the maker's web server when they
// are missing or older. Only these data files are fetched, never program files; each is
// received into a temporary file that replaces the old one only when it is complete.
#include "common/updatecheck.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

class HttpDownload;

namespace VorlagenCheck {

struct Entry {
    QString name;     // the name in the list and on the server
    QString relative; // the path below the data root (and share/)
    QDate date;       // the list date
};
// The list in the order it is checked.
const QList<Entry> &entries();
// The list date of a row text "DD.MM.YYYY".
QDate listDate(const QString &text);

enum class Action { Download, Keep };
// A file that is missing, or not modified after the list date (00:00 of that day), is
// fetched; one changed later is kept.
Action decide(const QString &localFile, const QDate &listDate);

// The folder of the server: base + "/secure/VelmoPersonal/".
QString serverFolder(const QString &baseUrl);

// Runs the check row by row without blocking; the program's one checker keeps the marks
// of the last check for the options window.
class Checker : public QObject {
    Q_OBJECT
public:
    explicit Checker(QObject *parent = nullptr);
    static Checker *instance();

    // Starts a check of every entry (a running one goes on). Without a base address it
    // does nothing. `root` is the folder files are fetched into (programmpfad by default).
    void start(const QString &baseUrl, const UpdateCheck::Proxy &proxy, const QString &root = QString());
    bool isRunning() const { return m_row >= 0; }
    // The mark of a row after the last check: true when the file is current.
    bool checked(int row) const { return m_checked.value(row, false); }

signals:
    void rowChecked(int row, bool ok);
    void finished();

private:
    void nextRow();
    void downloaded(bool ok, const QString &error);
    HttpDownload *m_download;
    QString m_base;
    QString m_root;
    int m_row = -1;
    QList<bool> m_checked;
};

} // namespace VorlagenCheck
