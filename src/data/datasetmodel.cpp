// The rows of a dataset as a table model: shown values (German numbers, colour cells, dates),
// titles from the catalogue, and edits passed on to the dataset.
#include "data/dataset.h"

#include "base/colors.h"
#include "base/gridsort.h"
#include "base/typed.h"
#include "data/schema_catalogue.h"

#include <QLocale>
#include <QRegularExpression>

namespace {
// Decimal comma, no thousands grouping: the lists' formats ("##0.00") have none, and a
// grouped text would not read back when the cell is edited.
QLocale germanNumbers() {
    // Both the shown and the edited float go through this locale, so 2.5 becomes "2,5" in either
    // role and 1234.5 stays "1234,5" rather than "1.234,5".
    QLocale de(QLocale::German, QLocale::Germany);
    de.setNumberOptions(QLocale::OmitGroupSeparator);
    return de;
}
} // namespace

DatasetModel::DatasetModel(Dataset *ds) : QAbstractTableModel(ds), m_ds(ds) {
    // The row marker "*" follows the state: the grid's row titles are read again, once
    // the change (perhaps amid an insert or a reset) is complete.
    connect(
        ds, &Dataset::stateChanged, this,
        [this] {
            // With no rows the range would be 0 to -1, so nothing is signalled then.
            if (rowCount() > 0)
                emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
        },
        Qt::QueuedConnection);
}

QStringList DatasetModel::shownFields() const {
    // Surrogate keys of the catalogue stay out of sight, and secrets out of every grid
    // and its export.
    QStringList out;
    // The dataset's field order is kept; only the columns the catalogue hides or marks as secret
    // are dropped.
    for (const QString &f : std::as_const(m_ds->m_fields))
        if (!Schema::isHiddenColumn(m_ds->m_table, f) && !Schema::isSecretColumn(f))
            out << f;
    return out;
}

// Tried in turn: the catalogue's column name, then a known spelling that differs only in case,
// then the word as it stands in the dataset's own select, else the field as given.
QString DatasetModel::defaultTitle(const QString &field) const {
    // PostgreSQL gives the field names folded to lower case: the title is the name as the
    // catalogue or the window's own statement spells it.
    if (const Schema::Table *t = Schema::table(m_ds->m_table))
        if (const Schema::Column *c = t->column(field))
            return c->name;
    const QString spelled = Schema::columnSpelling(field);
    if (spelled != field && spelled.compare(field, Qt::CaseInsensitive) == 0)
        return spelled;
    // The lookarounds demand a whole word, so "nr" does not match inside "kundennr"; escape()
    // keeps any special characters in the field literal.
    const QRegularExpression word(QStringLiteral("(?<![A-Za-z0-9_])%1(?![A-Za-z0-9_])")
                                      .arg(QRegularExpression::escape(field)),
                                  QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = word.match(m_ds->m_query);
    // For example, field "kundennr" with a query holding "KundenNr" gives the title "KundenNr".
    return m.hasMatch() ? m.captured(0) : field;
}

QStringList DatasetModel::defaultTitles(const QStringList &fields) const {
    QStringList out;
    out.reserve(fields.size());
    for (const QString &f : fields)
        out << defaultTitle(f);
    return out;
}

void DatasetModel::fieldsChanged() {
    // Only a model set up for all fields follows the dataset's fields; an explicit column list
    // stays as it was set.
    if (m_allFields) {
        m_columns = shownFields();
        m_titles = defaultTitles(m_columns);
    }
}

void DatasetModel::setColumns(const QStringList &fields, const QStringList &titles) {
    beginResetModel();
    // An empty list means every shown field, and fieldsChanged() will keep it in step later.
    m_allFields = fields.isEmpty();
    m_columns = m_allFields ? shownFields() : fields;
    m_titles = defaultTitles(m_columns);
    // Given titles replace the defaults by position: columns a, b, c with titles ["A"] give "A"
    // plus the default titles of b and c, and surplus titles are ignored.
    for (int i = 0; i < titles.size() && i < m_titles.size(); ++i)
        m_titles[i] = titles.at(i);
    endResetModel();
}

int DatasetModel::columnOf(const QString &field) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DatasetModel::setDecimals(const QString &field, int decimals) {
    // Stored in lower case, so the lookup in data() matches however the field is spelled.
    m_decimals.insert(field.toLower(), decimals);
}

void DatasetModel::rowChanged(int row) {
    // Without columns, index(row, -1) would be invalid, so no signal is sent.
    if (row < 0 || row >= rowCount() || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int DatasetModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_ds->rowCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    // The row being typed stays in a filtered grid until it is posted or cancelled.
    if (role == GridProxy::KeepShownRole)
        return m_ds->isEditing() && index.row() == m_ds->currentRow();
    const QString field = m_columns.value(index.column());
    // The hook may answer any role; an invalid result falls through to the dataset's own value.
    if (m_roleHook) {
        const QVariant own = m_roleHook(index.row(), field, role);
        if (own.isValid())
            return own;
    }
    const QVariant v = m_ds->rowValue(index.row(), field);
    const Dataset::Kind kind = m_ds->fieldKind(field);
    switch (role) {
    case Qt::DisplayRole:
        if (v.isNull())
            return QString();
        // A bool cell shows no text, only the check box from CheckStateRole.
        if (kind == Dataset::Kind::Bool)
            return QVariant();
        if (kind == Dataset::Kind::DateTime) {
            const QDateTime dt = v.toDateTime();
            // A time of day is kept on 30.12.1899 and shown as the time alone.
            if (dt.date() == QDate(1899, 12, 30))
                return Typed::timeText(dt.time());
            // Midnight means a plain date, shown without a time; any other time is shown with
            // seconds.
            return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                            : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        }
        if (kind == Dataset::Kind::Float) {
            const auto it = m_decimals.constFind(field.toLower());
            const QLocale de = germanNumbers();
            // With decimals set, 3.5 at 2 places reads "3,50"; without, 'g' with 15 significant
            // digits drops trailing zeros and gives "3,5".
            if (it != m_decimals.cend())
                return de.toString(v.toDouble(), 'f', *it);
            return de.toString(v.toDouble(), 'g', 15);
        }
        return v.toString();
    case Qt::EditRole:
        // A midnight value is handed over as a QDate, so the editor offers the date alone.
        if (kind == Dataset::Kind::DateTime && !v.isNull()) {
            const QDateTime dt = v.toDateTime();
            if (dt.time() == QTime(0, 0))
                return dt.date();
            return dt;
        }
        if (kind == Dataset::Kind::Float && !v.isNull())
            return germanNumbers().toString(v.toDouble(), 'g', 15);
        return v;
    case Qt::CheckStateRole:
        if (kind == Dataset::Kind::Bool)
            return v.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // The colour column's number is shown as the cell's background, not just as text.
        if (!m_colorField.isEmpty() && field.compare(m_colorField, Qt::CaseInsensitive) == 0 && !v.isNull())
            return winColorToQColor(v.toLongLong());
        return {};
    case Qt::TextAlignmentRole:
        if (kind == Dataset::Kind::Integer || kind == Dataset::Kind::Float)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case GridProxy::ValueRole:
        return v;
    case GridProxy::DateFieldRole:
        return kind == Dataset::Kind::DateTime;
    default:
        return {};
    }
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || m_ds->isReadOnly())
        return false;
    const QString field = m_columns.value(index.column());
    QVariant v = value;
    // A toggled check box arrives as an int state and is stored as a bool; every role other than
    // edit or check state is refused.
    if (role == Qt::CheckStateRole)
        v = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    if (!isEditableColumn(field) || (m_editCheck && !m_editCheck(field, v)))
        return false;
    // The edit goes through the dataset's current row, so the cell's row must become current
    // first; if that fails, nothing is set.
    if (!m_ds->setCurrentRow(index.row()))
        return false;
    return m_ds->setValue(field, v);
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_titles.value(section);
    if (orientation == Qt::Horizontal && role == GridProxy::FieldNameRole)
        return m_columns.value(section);
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section == m_ds->currentRow() && m_ds->isEditing() ? QStringLiteral("*") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_ds->isReadOnly() || !isEditableColumn(m_columns.value(index.column())))
        return f;
    // Bool columns are checkable rather than editable, so the check box is toggled directly
    // instead of opening a text editor.
    if (m_ds->fieldKind(m_columns.value(index.column())) == Dataset::Kind::Bool)
        return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

bool DatasetModel::isEditableColumn(const QString &field) const {
    // An empty editable list leaves every column open to editing.
    if (m_editable.isEmpty())
        return true;
    for (const QString &f : m_editable)
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void DatasetModel::sort(int column, Qt::SortOrder order) {
    const QString field = m_columns.value(column);
    // A column index past the shown columns gives an empty field and is ignored.
    if (field.isEmpty())
        return;
    // The grid's header sort becomes the dataset's sort text, e.g. "betrag DESC", so the rows
    // themselves are reordered and the order is not only a view's.
    m_ds->setSort(order == Qt::DescendingOrder ? field + QStringLiteral(" DESC") : field);
}
