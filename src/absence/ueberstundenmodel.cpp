/*
 * A table model over one employee's overtime rows that edits one row at a time: setData or append
 * start an edit, post saves that row, and cancel restores or drops it. m_current is the selected
 * or edited row, m_original the copy taken when the edit began, and m_inserting marks a row not
 * yet stored. After open, post and delete, the account sum is read again from the database and
 * signalled.
 */
#include "absence/ueberstundenmodel.h"

#include "absence/absencerules.h"
#include "common/gridsort.h"
#include "data/db.h"

#include <QLocale>

namespace Absence {

UeberstundenModel::UeberstundenModel(QObject *parent) : QAbstractTableModel(parent) {}

QString UeberstundenModel::fieldName(int column) {
    static const char *names[] = {"Datum", "Stunden", "Bemerkung", "Auszahlung", "Protokoll"};
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(names[column]) : QString();
}

void UeberstundenModel::open(int personalnummer) {
    beginResetModel();
    m_pnr = personalnummer;
    m_rows = loadUeberstunden(m_db, personalnummer);
    // The first row becomes current, or -1 when there are none.
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_editing = m_inserting = false;
    endResetModel();
    rebuildSumme();
    emit stateChanged();
}

void UeberstundenModel::close() {
    beginResetModel();
    m_rows.clear();
    m_current = -1;
    m_editing = m_inserting = false;
    endResetModel();
    m_summe = 0;
    emit summeChanged();
    emit stateChanged();
}

void UeberstundenModel::rebuildSumme() {
    m_summe = ueberstundenSumme(m_db, m_pnr);
    emit summeChanged();
}

void UeberstundenModel::setCurrent(int row) {
    if (row >= -1 && row < m_rows.size())
        m_current = row;
}

void UeberstundenModel::beginEdit(int row) {
    // Further changes to the row in edit keep the first copy in m_original, so cancel returns to
    // the state before the first change.
    if (m_editing)
        return;
    m_current = row;
    m_original = m_rows.at(row);
    m_editing = true;
    emit stateChanged();
}

void UeberstundenModel::append(const QDateTime &now, const QString &user) {
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    m_rows.append(newUeberstunde(m_pnr, now, user));
    endInsertRows();
    m_current = row;
    m_original = m_rows.last();
    m_editing = m_inserting = true;
    emit stateChanged();
}

void UeberstundenModel::post(const QDateTime &now, const QString &user) {
    if (!m_editing || m_current < 0)
        return;
    // The save works on a copy. If saveUeberstunde throws, the row and the edit state stay as they
    // were, so the edit can still be posted again or cancelled.
    Ueberstunde r = m_rows.at(m_current);
    saveUeberstunde(m_db, r, now, user);
    m_rows[m_current] = r;
    m_editing = m_inserting = false;
    emit dataChanged(index(m_current, 0), index(m_current, ColumnCount - 1));
    emit stateChanged();
    rebuildSumme();
}

void UeberstundenModel::cancel() {
    if (!m_editing)
        return;
    // A row appended but not yet stored is dropped, and current moves back when it was the last:
    // dropping appended row 3 of four gives current 2, and an emptied list gives -1.
    if (m_inserting) {
        beginRemoveRows({}, m_current, m_current);
        m_rows.removeAt(m_current);
        endRemoveRows();
        m_current = std::min(m_current, int(m_rows.size()) - 1);
    } else {
        m_rows[m_current] = m_original;
        emit dataChanged(index(m_current, 0), index(m_current, ColumnCount - 1));
    }
    m_editing = m_inserting = false;
    emit stateChanged();
}

void UeberstundenModel::removeCurrent() {
    if (m_current < 0)
        return;
    // An unsaved row has no ID, so it is only dropped as cancel does, without touching the
    // database.
    if (m_inserting) {
        cancel();
        return;
    }
    // The database row is deleted first; if that throws, the model keeps the row.
    deleteUeberstunde(m_db, m_rows.at(m_current).id);
    beginRemoveRows({}, m_current, m_current);
    m_rows.removeAt(m_current);
    endRemoveRows();
    m_editing = false;
    m_current = std::min(m_current, int(m_rows.size()) - 1);
    emit stateChanged();
    rebuildSumme();
}

int UeberstundenModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}
int UeberstundenModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UeberstundenModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Ueberstunde &r = m_rows.at(index.row());
    // The payout column shows only a check box; every other role returns nothing there.
    if (index.column() == ColAuszahlung) {
        if (role == Qt::CheckStateRole)
            return r.auszahlung ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    if (role == Qt::TextAlignmentRole && index.column() == ColStunden)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    // Editors get a QDate and the plain number. The display shows dd.MM.yyyy and two German
    // decimals, so 1.5 appears as "1,50".
    if (role == Qt::EditRole && index.column() == ColDatum)
        return r.datum.isValid() ? QVariant(r.datum) : QVariant();
    if (role == Qt::EditRole && index.column() == ColStunden)
        return noNegZero(r.stunden);
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    switch (index.column()) {
    case ColDatum:
        return r.datum.isValid() ? r.datum.toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case ColStunden:
        return QLocale(QLocale::German).toString(noNegZero(r.stunden), 'f', 2);
    case ColBemerkung:
        return r.bemerkung;
    case ColProtokoll:
        return r.protokoll;
    default:
        return {};
    }
}

QVariant UeberstundenModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o == Qt::Horizontal && (role == Qt::DisplayRole || role == GridProxy::FieldNameRole))
        return fieldName(section);
    return QAbstractTableModel::headerData(section, o, role);
}

Qt::ItemFlags UeberstundenModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == ColAuszahlung)
        return f | Qt::ItemIsUserCheckable;
    // The log column never becomes editable.
    if (index.column() != ColProtokoll)
        f |= Qt::ItemIsEditable;
    return f;
}

bool UeberstundenModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid())
        return false;
    // While a row is in edit, changes to any other row are refused until it is posted or
    // cancelled.
    if (m_editing && index.row() != m_current)
        return false; // the row in editing is posted first
    Ueberstunde r = m_rows.at(index.row());
    switch (index.column()) {
    case ColDatum: {
        // Typed text is read as d.M.yyyy, so "4.3.2024" and "04.03.2024" both work; an invalid
        // date refuses the edit.
        const QDate d = value.typeId() == QMetaType::QDate
                            ? value.toDate()
                            : QDate::fromString(value.toString().trimmed(), QStringLiteral("d.M.yyyy"));
        if (!d.isValid())
            return false;
        r.datum = d;
        break;
    }
    case ColStunden: {
        // A double is taken as it is. Text is tried first in German form ("1,5"), then in C form
        // ("1.5"), and refused if neither parses.
        bool ok = value.typeId() == QMetaType::Double;
        double v = ok ? value.toDouble() : QLocale(QLocale::German).toDouble(value.toString().trimmed(), &ok);
        if (!ok)
            v = QLocale::c().toDouble(value.toString().trimmed(), &ok);
        if (!ok)
            return false;
        r.stunden = v;
        break;
    }
    case ColBemerkung:
        // The remark is cut to 75 characters.
        r.bemerkung = value.toString().left(75);
        break;
    case ColAuszahlung:
        // The payout is changed only through the check state, never by text.
        if (role != Qt::CheckStateRole)
            return false;
        r.auszahlung = value.toInt() == Qt::Checked;
        break;
    default:
        return false;
    }
    // beginEdit runs before the write, so m_original still holds the row as it was before this
    // change; the whole row is signalled as changed.
    beginEdit(index.row());
    m_rows[index.row()] = r;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(ColumnCount - 1));
    return true;
}

} // namespace Absence
