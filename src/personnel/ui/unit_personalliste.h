#pragma once
// The staff list (window "Personalliste"): all employees in one editable grid, the
// letter jump, links to the employee record and the absences, reports and export.
#include "data/connectionuser.h"
#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>
#include <functional>

class Dataset;
class DBGrid;
class LinkColumn;
class QAction;
class QCheckBox;
class QComboBox;
class QToolButton;
class ReportBar;
class SerienbriefAuswahl;

class TPersonalliste : public QWidget {
    Q_OBJECT
public:
    explicit TPersonalliste(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TPersonalliste() override;

    // What the links and buttons open. Each runs only while its action is enabled
    // (the user's rights); without an action it always runs.
    struct Links {
        QPointer<QAction> absences;  // ActFehlzeitenBearbeiten
        QPointer<QAction> employee;  // ActPersonalverwaltung
        QPointer<QAction> templates; // actserienbriefvorlagen
        std::function<void(int personalnummer)> openAbsences;
        std::function<void(int personalnummer)> openEmployee;
        std::function<void()> newEmployee;
        std::function<void()> openTemplates;
    };
    void setLinks(const Links &links);

    void setDatabase(const QSqlDatabase &db);

    // Reads the list again (current employees only unless the box is checked).
    bool reload();
    // The letter bar: the list sorted by name, the first surname with that letter current.
    void jumpToLetter(const QString &letter);
    // The sort of the report chosen in the combo, set on the grid.
    void applyReportSort();
    // Posts a pending edit; false (after the message) when it was refused.
    bool postPending();

    Dataset *tablepersonalliste() const { return m_ds; }
    SerienbriefAuswahl *serienbriefAuswahl() const { return m_auswahl; }
    DBGrid *grid() const { return m_grid; }
    ReportBar *reportBar() const { return m_bar; }
    QCheckBox *checkAllekontakte() const { return m_alle; }
    QToolButton *letterButton(QChar letter) const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    // Enter on a row opens that employee's record.
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildUi();
    void placeLinks();
    void commitEditor();
    void linkAbsences(int sourceRow);
    void linkEmployee(int sourceRow);
    void newEmployee();

    ConnectionRef m_db;
    Dataset *m_ds;
    DBGrid *m_grid = nullptr;
    ReportBar *m_bar = nullptr;
    QCheckBox *m_alle = nullptr;
    SerienbriefAuswahl *m_auswahl = nullptr;
    QList<QToolButton *> m_letters;
    Links m_links;
    QPointer<LinkColumn> m_linkNr;
    QPointer<LinkColumn> m_linkName;
};
