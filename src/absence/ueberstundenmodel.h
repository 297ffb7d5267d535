/*
 * A Qt table model over the overtime rows of one employee, kept in a list with one current row
 * that may be in editing, plus an account total held apart from the rows. setDatabase() stores the
 * connection and open() takes an employee number. Views read the rows through rowCount(), data()
 * and at(). Changes of the editing state are announced by stateChanged, and changes of the total
 * by summeChanged.
 */
#pragma once
// The overtime rows of one employee as the absence form's second page edits them.
#include "absence/ueberstunden.h"

#include <QAbstractTableModel>
#include <QSqlDatabase>

namespace Absence {

class UeberstundenModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // ColumnCount closes the enum, so its value is the number of columns before it: five.
    enum Column { ColDatum, ColStunden, ColBemerkung, ColAuszahlung, ColProtokoll, ColumnCount };

    explicit UeberstundenModel(QObject *parent = nullptr);
    static QString fieldName(int column);

    void setDatabase(const QSqlDatabase &db) { m_db = db; }
    void open(int personalnummer);
    void close();
    int personalnummer() const { return m_pnr; }

    int count() const { return int(m_rows.size()); }
    const Ueberstunde &at(int row) const { return m_rows.at(row); }
    int current() const { return m_current; }
    void setCurrent(int row);
    bool editing() const { return m_editing; }

    void append(const QDateTime &now, const QString &user);
    // Saves the row in editing; throws Db::Error when the database refuses.
    void post(const QDateTime &now, const QString &user);
    void cancel();
    void removeCurrent();
    // The account (the footer): rebuilt from the database.
    double summe() const { return m_summe; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

signals:
    void stateChanged();
    void summeChanged();

private:
    void beginEdit(int row);
    void rebuildSumme();

    QSqlDatabase m_db;
    int m_pnr = 0;
    QList<Ueberstunde> m_rows;
    // -1 stands for "no current row" until setCurrent() or a load sets one.
    int m_current = -1;
    bool m_editing = false;
    // Two flags rather than one, so editing an existing row and inserting a new one can be told
    // apart.
    bool m_inserting = false;
    Ueberstunde m_original;
    double m_summe = 0;
};

} // namespace Absence
