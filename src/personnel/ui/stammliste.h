#pragma once
// The pattern every list window of master data follows: one editable grid over one
// table, the record buttons that follow the dataset's state, "Datensatz löschen?" before
// a delete, Enter moving to the next control, the geometry per user, and a close that
// stores a pending row (or asks whether to discard it when the database refuses it).
#include "data/dataset.h"
#include "personnel/stammdaten.h"

#include <QDialog>
#include <QHash>
#include <QSqlDatabase>

class DBGrid;
class QAction;
class QToolBar;
class QVBoxLayout;

class TStammliste : public QDialog {
    Q_OBJECT
public:
    // The record buttons by key: "insert" (or "append"), "first", "prior", "next", "last",
    // "delete", "post", "cancel", "close"; toolbar order as given.
    TStammliste(const QSqlDatabase &db, const Employee::MasterData::Liste &liste,
                const QStringList &buttonOrder, QWidget *parent = nullptr);
    ~TStammliste() override;

    Dataset *dataset() const { return m_ds; }
    DBGrid *grid() const { return m_grid; }
    QToolBar *toolBar() const { return m_toolbar; }
    QAction *button(const QString &key) const { return m_buttons.value(key); }
    // The section of the grid layout in gridinidatei (default: the window's name followed
    // by "wwDBGrid1").
    QString gridSection() const;
    void setGridSection(const QString &section);

    // Opens the dataset (and the grid layout); shows a failure and returns false.
    bool openData();
    // The close request: stores a pending row; when the database refuses it, shows why
    // and asks "Änderungen verwerfen?". False keeps the window open.
    bool closeRequest();
    // Standard record buttons.
    void appendRow();
    void insertRow();
    void deleteRow();
    void postRow();
    void cancelRow();
    void commitEditor();
    // Title menu "Filter": posts the pending row, asks for the filter and keeps the
    // current row among the rows shown.
    void filterRows();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    QAction *addToolButton(const QString &text, const QString &hint);
    // Runs after the dataset was closed by a close request.
    virtual void afterClose() {}
    void updateButtons();
    QVBoxLayout *mainLayout() const { return m_layout; }

private:
    Dataset *m_ds;
    DBGrid *m_grid;
    QToolBar *m_toolbar;
    QVBoxLayout *m_layout;
    QHash<QString, QAction *> m_buttons;
    Employee::MasterData::Liste m_liste;
    bool m_opened = false;
    bool m_setUp = false;
    bool m_closed = false;
};

class TAbteilungen : public TStammliste {
    Q_OBJECT
public:
    explicit TAbteilungen(const QSqlDatabase &db, QWidget *parent = nullptr);
};
class TFamilienstand : public TStammliste {
    Q_OBJECT
public:
    explicit TFamilienstand(const QSqlDatabase &db, QWidget *parent = nullptr);
};
class TBetriebsstaetten : public TStammliste {
    Q_OBJECT
public:
    explicit TBetriebsstaetten(const QSqlDatabase &db, QWidget *parent = nullptr);
};
class TArbeitsgruppen : public TStammliste {
    Q_OBJECT
public:
    explicit TArbeitsgruppen(const QSqlDatabase &db, QWidget *parent = nullptr);
};
class TStatus : public TStammliste {
    Q_OBJECT
public:
    explicit TStatus(const QSqlDatabase &db, QWidget *parent = nullptr);
};
class TArbeitsplan : public TStammliste {
    Q_OBJECT
public:
    explicit TArbeitsplan(const QSqlDatabase &db, QWidget *parent = nullptr);
};
class TGeschlecht : public TStammliste {
    Q_OBJECT
public:
    explicit TGeschlecht(const QSqlDatabase &db, QWidget *parent = nullptr);
};

// Absence types: new-row values, the protected entitlement type and the colour cell.
class TFehlarten : public TStammliste {
    Q_OBJECT
public:
    explicit TFehlarten(const QSqlDatabase &db, QWidget *parent = nullptr);
    // The colour cell of a row: the colour dialog preset with the row's colour; a
    // confirmed colour puts the row into edit state.
    void chooseColor(int row);
};
