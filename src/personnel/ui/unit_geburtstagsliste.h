#pragma once
// The birthday list (window "Geburtstagsliste"): every employee's next birthday, the
// nearest first, with the birthday list and congratulation letters as reports.
#include <QDialog>
#include <QSqlDatabase>
#include <QUrl>
#include <functional>

class Dataset;
class DBGrid;
class QAction;
class ReportBar;
class SerienbriefAuswahl;

class TGeburtstagsliste : public QDialog {
    Q_OBJECT
public:
    explicit TGeburtstagsliste(const QSqlDatabase &db, QWidget *parent = nullptr);

    // The button "Serienbriefvorlagen" and how a mail address is opened.
    void setTemplatesAction(QAction *action, std::function<void()> open);

    Dataset *tableGeburtstage() const { return m_ds; }
    DBGrid *grid() const { return m_grid; }
    ReportBar *reportBar() const { return m_bar; }
    SerienbriefAuswahl *serienbriefAuswahl() const { return m_auswahl; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void writeMail(int sourceRow);

    Dataset *m_ds;
    DBGrid *m_grid;
    ReportBar *m_bar;
    SerienbriefAuswahl *m_auswahl;
    bool m_opened = false;
};
