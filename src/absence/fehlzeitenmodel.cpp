/*
 * Keeps one employee's Fehlzeiten rows in a Qt table model and drives the form's single-row
 * editing cycle. open and reload fill m_rows from the store and put the current row on the last
 * one. append and edit move the current row into Insert or Edit state while m_original holds the
 * row as it was; post saves it through saveFehlzeit and cancel undoes it. m_current and m_state
 * are shared by every editing method, and the per-year Resturlaub summary is rebuilt after
 * loading, after saving an existing row and after deleting. data serves display text, raw EditRole
 * values for sorting and export, colours, check states and alignment; setData accepts changes only
 * on the current row and routes them through edit.
 */
#include "absence/fehlzeitenmodel.h"

#include "common/colors.h"
#include "common/gridsort.h"
#include "data/db.h"

#include <QBrush>

#include <QLocale>

namespace Absence {

namespace {
// Invalid date-times show as an empty cell. Valid ones keep only the day part in German order, so
// 3 March 2024 shows as "03.03.2024".
QString dateText(const QDateTime &d) {
    return d.isValid() ? d.date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
}
QString number(double v) {
    // The German locale gives a decimal comma, and 'g' with precision 10 drops trailing zeros, so
    // 1.5 shows as "1,5" and 2.0 as "2".
    return QLocale(QLocale::German).toString(noNegZero(v), 'g', 10);
}
// Numeric variants pass through unchanged, and blank text counts as 0. Other text is tried first
// with the German decimal comma, so "1,5" gives 1.5. Text that neither locale accepts yields
// nullopt, which makes setData refuse the edit.
std::optional<double> parseNumber(const QVariant &v) {
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::Float)
        return v.toDouble();
    const QString t = v.toString().trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    double d = QLocale(QLocale::German).toDouble(t, &ok);
    // Text the German locale refuses is retried with the C locale's rules.
    if (!ok)
        d = QLocale::c().toDouble(t, &ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}
} // namespace

FehlzeitenModel::FehlzeitenModel(QObject *parent) : QAbstractTableModel(parent) {}

QString FehlzeitenModel::fieldName(int column) {
    // Indexed by the Column enum, so the entries must stay in its order. Both headerData's
    // FieldNameRole and its default captions read from here.
    static const char *names[] = {"Datumvon",
                                  "Datumbis",
                                  "Tage",
                                  "Fehlart",
                                  "Werktage",
                                  "Urlaubstage",
                                  "AbzugUrlaubTage",
                                  "AbzugUrlaubJahr",
                                  "Bemerkung",
                                  "Personalnummer",
                                  "Nachname",
                                  "ID",
                                  "Status",
                                  "Urlaub_geplant",
                                  "Urlaub_genommen",
                                  "Urlaubsberechnung",
                                  "Farbe",
                                  "Shape",
                                  "FarbeMA",
                                  "Vorname",
                                  "Protokoll"};
    // The bounds check keeps requests for unknown sections from reading past the table; they get
    // an empty name.
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(names[column]) : QString();
}

// reload replaces m_rows and resets the state to Browse, so a row still in Insert or Edit would be
// dropped without saving; that is why a pending edit has to be settled first.
void FehlzeitenModel::open(const Mitarbeiter &ma) {
    m_ma = ma;
    m_open = true;
    reload();
}

void FehlzeitenModel::close() {
    // Everything is cleared inside one model reset, so views drop their rows before the state,
    // current and summary signals reach listeners.
    beginResetModel();
    m_rows.clear();
    m_current = -1;
    m_state = State::Browse;
    m_open = false;
    m_resturlaub.clear();
    endResetModel();
    emit stateChanged();
    emit currentChanged();
    emit resturlaubChanged();
}

void FehlzeitenModel::reload() {
    beginResetModel();
    m_rows = loadFehlzeiten(m_db, m_ma.personalnummer);
    m_state = State::Browse;
    // The last loaded row becomes current, or -1 when the employee has none.
    m_current = m_rows.isEmpty() ? -1 : int(m_rows.size()) - 1;
    endResetModel();
    // Rebuilt after endResetModel, so resturlaubChanged arrives when views already hold the new
    // rows.
    rebuildResturlaub();
    emit stateChanged();
    emit currentChanged();
}

void FehlzeitenModel::rebuildResturlaub() {
    try {
        // Summed in the database from stored rows, so a pending edit does not show in the summary
        // until it is posted.
        m_resturlaub = Absence::resturlaub(m_db, m_ma.personalnummer);
    } catch (const Db::Error &) {
        m_resturlaub.clear(); // the summary is informative only
    }
    emit resturlaubChanged();
}

// New rows are skipped because they have no key yet. Keys are compared as 64-bit integers, so an
// int and a qlonglong holding the same key still match. Returns -1 when no row matches.
int FehlzeitenModel::indexOfId(const QVariant &id) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (!m_rows.at(i).isNew() && m_rows.at(i).id.toLongLong() == id.toLongLong())
            return i;
    return -1;
}

void FehlzeitenModel::setCurrent(int row) {
    // -1 (no current row) is accepted, any other out-of-range value is ignored, and an unchanged
    // row emits nothing.
    if (row < -1 || row >= m_rows.size() || row == m_current)
        return;
    m_current = row;
    emit currentChanged();
}

void FehlzeitenModel::append(const QDateTime &now, const QString &user) {
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    // The row takes its defaults from newFehlzeit, using the open employee, the timestamp and the
    // user.
    m_rows.append(newFehlzeit(m_ma, now, user));
    endInsertRows();
    // The new defaults are kept as m_original, but cancel in Insert state removes the row rather
    // than restoring it.
    m_original = m_rows.last();
    m_state = State::Insert;
    m_current = row;
    emit stateChanged();
    emit currentChanged();
}

void FehlzeitenModel::edit(const Fehlzeit &values) {
    if (m_current < 0)
        return;
    // Only the first edit from Browse takes the snapshot and switches to Edit. Later edits keep
    // it, so cancel returns to the row as it was before the whole edit session. An inserted row
    // stays in Insert.
    if (m_state == State::Browse) {
        m_original = m_rows.at(m_current);
        m_state = State::Edit;
        emit stateChanged();
    }
    m_rows[m_current] = values;
    // The whole row is reported changed because values replaces every field at once.
    emit dataChanged(index(m_current, 0), index(m_current, ColumnCount - 1));
    emit currentChanged();
}

QString FehlzeitenModel::post(const QDateTime &now, const QString &user) {
    if (m_state == State::Browse || m_current < 0)
        return {};
    // The save works on a copy, so values the rule computes reach the model only once the save
    // succeeds. A thrown Db::Error leaves the row and the state untouched.
    Fehlzeit row = m_rows.at(m_current);
    const bool wasNew = m_state == State::Insert;
    const QString msg = saveFehlzeit(m_db, row, now, user);
    if (!msg.isEmpty()) {
        // On a rule message, only the dates are taken from the attempt, since the date check may
        // have adjusted them. The state stays Edit or Insert so the user can correct the row and
        // post again.
        m_rows[m_current].datumvon = row.datumvon;
        m_rows[m_current].datumbis = row.datumbis;
        emit dataChanged(index(m_current, 0), index(m_current, ColumnCount - 1));
        emit currentChanged();
        return msg;
    }
    if (wasNew) {
        // Reopened so that the new row shows its key, positioned on it.
        reload();
        // reload has already set Browse and rebuilt the summary. The saved key finds the new row,
        // and the last row is the fallback if it is not found.
        const int i = indexOfId(row.id);
        setCurrent(i >= 0 ? i : int(m_rows.size()) - 1);
    } else {
        // An existing row is replaced in place with the saved copy, including its refreshed read
        // snapshot, so other rows keep their positions without a reload.
        m_rows[m_current] = row;
        m_state = State::Browse;
        emit dataChanged(index(m_current, 0), index(m_current, ColumnCount - 1));
        emit stateChanged();
        emit currentChanged();
        rebuildResturlaub();
    }
    // Emitted after the views and state are updated in both branches, carrying the key the
    // database gave a new row.
    emit saved(row.id);
    return {};
}

void FehlzeitenModel::cancel() {
    if (m_state == State::Browse)
        return;
    if (m_state == State::Insert) {
        // An inserted row was never stored, so it is removed rather than restored. The last
        // remaining row then becomes current.
        beginRemoveRows({}, m_current, m_current);
        m_rows.removeAt(m_current);
        endRemoveRows();
        m_current = m_rows.isEmpty() ? -1 : int(m_rows.size()) - 1;
    } else {
        // Edit state: the snapshot taken at the first edit puts back every field.
        m_rows[m_current] = m_original;
        emit dataChanged(index(m_current, 0), index(m_current, ColumnCount - 1));
    }
    m_state = State::Browse;
    emit stateChanged();
    emit currentChanged();
}

void FehlzeitenModel::removeCurrent() {
    if (m_current < 0)
        return;
    // A row in Insert has nothing stored, so removing it is the same as cancelling.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    // The database delete runs first, so if it throws, the model keeps the row. A row in Edit
    // state is deleted with its pending changes discarded.
    deleteFehlzeit(m_db, m_rows.at(m_current).id);
    beginRemoveRows({}, m_current, m_current);
    m_rows.removeAt(m_current);
    endRemoveRows();
    m_state = State::Browse;
    // The same index stays current, which now points at the following row, or at the new last row.
    // For example, deleting index 2 of 3 rows gives min(2, 1) = 1, and deleting the only row gives
    // -1.
    m_current = std::min(m_current, int(m_rows.size()) - 1);
    rebuildResturlaub();
    emit stateChanged();
    emit currentChanged();
}

// Scans every row, including an unsaved new one, and compares date parts only. Rows without a
// valid start are skipped, and nullopt comes back when none has one.
std::optional<QDate> FehlzeitenModel::latestStart() const {
    std::optional<QDate> latest;
    for (const Fehlzeit &r : m_rows)
        if (r.datumvon.isValid() && (!latest || r.datumvon.date() > *latest))
            latest = r.datumvon.date();
    return latest;
}

int FehlzeitenModel::rowCount(const QModelIndex &parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}
int FehlzeitenModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FehlzeitenModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Fehlzeit &r = m_rows.at(index.row());
    const int c = index.column();
    if (role == Qt::BackgroundRole) {
        // The Tage cell is filled with the row's Farbe, converted by winColorToQColor.
        if (c == ColTage)
            return QBrush(winColorToQColor(r.farbe));
        // The deduction cell gets a fixed highlight colour whenever the deducted days differ from
        // the calculated Urlaubstage.
        if (c == ColAbzugUrlaubTage && r.abzugUrlaubTage != r.urlaubstage)
            return QBrush(winColorToQColor(255));
        return {};
    }
    if (role == Qt::ForegroundRole && c == ColTage)
        return QBrush(winColorToQColor(r.farbe).lightness() < 110 ? Qt::white : Qt::black);
    if (role == Qt::CheckStateRole) {
        // Only the three boolean columns report a check state; every other column returns none.
        auto check = [](bool b) { return b ? Qt::Checked : Qt::Unchecked; };
        switch (c) {
        case ColUrlaubGeplant:
            return check(r.urlaubGeplant);
        case ColUrlaubGenommen:
            return check(r.urlaubGenommen);
        case ColUrlaubsberechnung:
            return check(r.urlaubsberechnung);
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole) {
        switch (c) {
        case ColTage:
        case ColWerktage:
        case ColUrlaubstage:
        case ColAbzugUrlaubTage:
        case ColAbzugUrlaubJahr:
        case ColPersonalnummer:
        case ColID:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
        }
    }
    if (role == Qt::EditRole) {
        // Raw values: the grid sorts and exports by them.
        auto date = [](const QDateTime &d) { return d.isValid() ? QVariant(d.date()) : QVariant(); };
        switch (c) {
        case ColDatumvon:
            return date(r.datumvon);
        case ColDatumbis:
            return date(r.datumbis);
        case ColTage:
            return noNegZero(r.tage);
        case ColWerktage:
            return noNegZero(r.werktage);
        case ColUrlaubstage:
            return noNegZero(r.urlaubstage);
        case ColAbzugUrlaubTage:
            return noNegZero(r.abzugUrlaubTage);
        case ColAbzugUrlaubJahr:
            return r.abzugUrlaubJahr ? QVariant(r.abzugUrlaubJahr) : QVariant();
        case ColUrlaubGeplant:
            return r.urlaubGeplant;
        case ColUrlaubGenommen:
            return r.urlaubGenommen;
        case ColUrlaubsberechnung:
            return r.urlaubsberechnung;
        default:
            break;
        }
    } else if (role != Qt::DisplayRole) {
        return {};
    }
    switch (c) {
    case ColDatumvon:
        return dateText(r.datumvon);
    case ColDatumbis:
        return dateText(r.datumbis);
    case ColTage:
        return number(r.tage);
    case ColFehlart:
        return r.fehlart;
    case ColWerktage:
        return number(r.werktage);
    case ColUrlaubstage:
        return number(r.urlaubstage);
    case ColAbzugUrlaubTage:
        return number(r.abzugUrlaubTage);
    case ColAbzugUrlaubJahr:
        // A year of 0 means none and shows blank.
        return r.abzugUrlaubJahr ? QString::number(r.abzugUrlaubJahr) : QString();
    case ColBemerkung:
        return r.bemerkung;
    case ColPersonalnummer:
        return r.personalnummer;
    case ColNachname:
        return r.nachname;
    case ColID:
        // A new row shows no ID until it has been saved.
        return r.isNew() ? QVariant() : r.id;
    case ColStatus:
        return r.status;
    case ColFarbe:
        return r.farbe;
    case ColShape:
        return r.shape;
    case ColFarbeMA:
        return r.farbeMA;
    case ColVorname:
        return r.vorname;
    case ColProtokoll:
        return r.protokoll;
    default:
        return {};
    }
}

QVariant FehlzeitenModel::headerData(int section, Qt::Orientation o, int role) const {
    // FieldNameRole always gives the database field name, whatever the visible caption, so grid
    // layouts and exports stay tied to fields.
    if (o == Qt::Horizontal && role == GridProxy::FieldNameRole)
        return fieldName(section);
    // Vertical headers and other roles fall back to the base class.
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, o, role);
    // Only these columns get captions that differ from their field names.
    switch (section) {
    case ColDatumvon:
        return QStringLiteral("Datum von");
    case ColDatumbis:
        return QStringLiteral("Datum bis");
    case ColUrlaubstage:
        return QStringLiteral("BerechneterUrlaub");
    case ColAbzugUrlaubTage:
        return QStringLiteral("AbzugUrlaub");
    case ColAbzugUrlaubJahr:
        return QStringLiteral("Jahr");
    case ColPersonalnummer:
        return QStringLiteral("Pers.Nr.");
    default:
        return fieldName(section);
    }
}

Qt::ItemFlags FehlzeitenModel::flags(const QModelIndex &index) const {
    // Only these four columns can be edited inline; the rest change only through edit.
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    switch (index.column()) {
    case ColUrlaubstage:
    case ColAbzugUrlaubTage:
    case ColAbzugUrlaubJahr:
    case ColBemerkung:
        f |= Qt::ItemIsEditable;
        break;
    default:
        break;
    }
    return f;
}

bool FehlzeitenModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // Inline edits are accepted only on the current row and only in EditRole. The change is
    // applied to a copy, so a refused value leaves the row as it was.
    if (role != Qt::EditRole || !index.isValid() || index.row() != m_current)
        return false;
    Fehlzeit r = m_rows.at(index.row());
    switch (index.column()) {
    case ColUrlaubstage:
    case ColAbzugUrlaubTage: {
        const std::optional<double> v = parseNumber(value);
        if (!v)
            return false;
        (index.column() == ColUrlaubstage ? r.urlaubstage : r.abzugUrlaubTage) = noNegZero(*v);
        break;
    }
    case ColAbzugUrlaubJahr: {
        // Blank input clears the year to 0, which shows as an empty cell.
        if (value.toString().trimmed().isEmpty()) {
            r.abzugUrlaubJahr = 0;
            break;
        }
        // A year that parseJahr refuses rejects the edit.
        const std::optional<int> y = parseJahr(value.toString());
        if (!y)
            return false;
        r.abzugUrlaubJahr = *y;
        break;
    }
    case ColBemerkung:
        // The remark is cut to its first 150 characters.
        r.bemerkung = value.toString().left(150);
        break;
    default:
        return false;
    }
    // Going through edit makes an inline change start an edit session that still has to be posted
    // or cancelled.
    edit(r);
    return true;
}

} // namespace Absence
