#pragma once
// The absences of one employee as the absence form edits them: the rows, the one row
// in editing (browse / edit / insert) and its save through the full rule. Widgets bind
// to it; every decision is here so that it can be tested without a window.
#include "absence/fehlzeitenstore.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>

namespace Absence {

class FehlzeitenModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColDatumvon,
        ColDatumbis,
        ColTage,
        ColFehlart,
        ColWerktage,
        ColUrlaubstage,
        ColAbzugUrlaubTage,
        ColAbzugUrlaubJahr,
        ColBemerkung,
        ColPersonalnummer,
        ColNachname,
        ColID,
        ColStatus,
        ColUrlaubGeplant,
        ColUrlaubGenommen,
        ColUrlaubsberechnung,
        ColFarbe,
        ColShape,
        ColFarbeMA,
        ColVorname,
        ColProtokoll,
        ColumnCount
    };
    enum class State { Browse, Edit, Insert };

    explicit FehlzeitenModel(QObject *parent = nullptr);

    // Field name of a column (the grid's layout and the export use it).
    static QString fieldName(int column);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    // Opens the employee's rows (a pending edit must have been posted or cancelled).
    void open(const Mitarbeiter &ma);
    void close();
    void reload();
    const Mitarbeiter &mitarbeiter() const { return m_ma; }
    bool isOpen() const { return m_open; }

    int count() const { return int(m_rows.size()); }
    const Fehlzeit &at(int row) const { return m_rows.at(row); }
    int indexOfId(const QVariant &id) const;
    // The current row (-1 without rows); follows the grid.
    int current() const { return m_current; }
    void setCurrent(int row);

    State state() const { return m_state; }
    bool editing() const { return m_state != State::Browse; }
    // Appends a new row with the defaults (the caller posts a pending edit first).
    void append(const QDateTime &now, const QString &user);
    // Replaces the current row's values; puts the row into editing.
    void edit(const Fehlzeit &values);
    // Saves the row in editing through the full rule. Returns the rule's message (the row
    // stays in editing); throws Db::Error when the database refuses.
    QString post(const QDateTime &now, const QString &user);
    void cancel();
    // Deletes the current row (a pending edit is dropped).
    void removeCurrent();

    // Remaining vacation of the employee per year, rebuilt at every open and save.
    const QList<ResturlaubZeile> &resturlaub() const { return m_resturlaub; }
    // Start of the latest absence (the last row by Datumvon).
    std::optional<QDate> latestStart() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    void stateChanged();
    void currentChanged();
    void saved(const QVariant &id);
    void resturlaubChanged();

private:
    void rebuildResturlaub();

    QSqlDatabase m_db;
    Mitarbeiter m_ma;
    bool m_open = false;
    QList<Fehlzeit> m_rows;
    int m_current = -1;
    State m_state = State::Browse;
    Fehlzeit m_original; // the row before the edit
    QList<ResturlaubZeile> m_resturlaub;
};

} // namespace Absence
