#pragma once
// The dataset controller every window that edits rows goes through: one table (or a
// query over it), rows held in memory like a static cursor, one current row, the states
// browse / edit / insert, and one save path that runs the table's rules (new-row and
// before-post hooks as plain functions over a row) before a row is written with bound
// values. Views show it through model(); their edits land in the same save path.
#include "data/connectionuser.h"
#include "data/db.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

class DatasetModel;

// A field name as a hash key that matches without case (PostgreSQL gives the names folded,
// the code spells them as the catalogue does).
struct FieldKey {
    QString name;
    bool operator==(const FieldKey &o) const { return name.compare(o.name, Qt::CaseInsensitive) == 0; }
};
size_t qHash(const FieldKey &key, size_t seed = 0) noexcept;

// A refused input or action of a rule (a hook or a value that does not fit its column):
// the text is shown to the user as it stands and the row stays as it was.
class DatasetRefused : public Db::Error {
public:
    using Db::Error::Error;
};

// One row as the rules see it: the values being written and the values the row held
// before this edit (empty for a new row). Field names are looked up without case.
class DatasetRow {
public:
    DatasetRow() = default;
    DatasetRow(QStringList fields, QVariantList values, QVariantList oldValues, bool isNew);
    bool isNew() const { return m_new; }
    bool contains(const QString &field) const { return indexOf(field) >= 0; }
    QVariant value(const QString &field) const;
    QVariant oldValue(const QString &field) const;
    void setValue(const QString &field, const QVariant &value);
    const QStringList &fields() const { return m_fields; }
    const QVariantList &values() const { return m_values; }
    int indexOf(const QString &field) const;

private:
    QStringList m_fields;
    QVariantList m_values;
    QVariantList m_old;
    bool m_new = false;
};

// Which record buttons of a list window are on.
struct RecordButtons {
    bool first = false, prior = false, next = false, last = false;
    bool insert = false, remove = false, post = false, cancel = false;
    bool operator==(const RecordButtons &) const = default;
};
RecordButtons recordButtons(int rowCount, int currentRow, bool editing);

// A dataset is a user of its connection (data/connectionuser.h): before the connection
// closes its pending row is posted and its rows are dropped; an open dataset is opened
// again after the connection is back.
class Dataset : public QObject, public ConnectionUser {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class Kind { Text, Integer, Float, Bool, DateTime };
    using RowHook = std::function<void(DatasetRow &)>;
    using DeleteHook = std::function<void(const DatasetRow &)>;

    Dataset(const QSqlDatabase &db, const QString &table, QObject *parent = nullptr);
    ~Dataset() override;

    // Set-up (before open()). The table name is the catalogue spelling; the SQL uses the
    // engine's spelling. Keys default to the live primary key; a table without one is
    // addressed by the engine's row locator.
    void setKeyColumns(const QStringList &keys) { m_keys = keys; }
    // Developer-written SQL text with '?' placeholders; values are always bound.
    void setWhere(const QString &condition, const QVariantList &params = {});
    void setOrderBy(const QString &orderBy) {
        m_orderBy = orderBy;
        m_germanOrder.clear();
    }
    // Ordered first by text columns the German way (Db::germanOrder on the connection in
    // use when the rows are read), then by `rest`.
    void setGermanOrderBy(const QString &textColumns, const QString &rest = QString()) {
        m_germanOrder = textColumns;
        m_orderBy = rest;
    }
    // A select of its own in place of "SELECT * FROM table"; rows are still written to
    // the table by its keys.
    void setQuery(const QString &sql, const QVariantList &params = {});
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }
    // Rows read when they are needed, for lists too long to hold (every absence): opening
    // reads only the key (one key column) of every row, in the order of the sort text put
    // into SQL (texts the German way); a row's values come with the page around it, and
    // only the last pages read are kept. A new order reads the keys again. Whatever reads
    // every row (a filter, a report) still works, page after page.
    void setFetchOnDemand(bool on) { m_onDemand = on; }
    // On demand, while the sort starts with `column`: opening reads only how many rows each
    // value of it has (`countSql` with `params`: rows of value and count, in any order; a
    // count must be the number of rows of the select with that value), and the keys of a
    // value's rows in the order of the rest of the sort when one of them is first needed.
    // Opening then costs a row per value (per employee), not a key per row.
    void setOnDemandGroups(const QString &column, const QString &countSql, const QVariantList &params = {}) {
        m_groupColumn = column;
        m_groupCountSql = countSql;
        m_groupParams = params;
    }
    // Declares a column's kind where the schema cannot tell (e.g. a date column of a view).
    void setFieldKind(const QString &field, Kind kind);
    // The change-log memo ("Protokoll") whose rules only add lines: its new lines are
    // appended in the UPDATE itself and it is not part of the change check.
    void setLogColumn(const QString &field) { m_logColumn = field; }

    // Rules that belong to a table whichever dataset writes it (account rights, hashed
    // passwords, ...): every dataset over the table gets them when it is created, before
    // any rule of its own. Table names are compared without case.
    using TableRules = std::function<void(Dataset &)>;
    static void registerTableRules(const QString &table, TableRules install);
    // For a rule: a column of the current row as the table holds it now, also one the
    // select leaves out. Throws Db::Error.
    QVariant storedValue(const QString &column) const;

    // Rules, run in the order they were added.
    void addNewRowHook(RowHook hook) { m_newRowHooks.append(std::move(hook)); }
    void addBeforePostHook(RowHook hook) { m_beforePostHooks.append(std::move(hook)); }
    void addBeforeDeleteHook(DeleteHook hook) { m_beforeDeleteHooks.append(std::move(hook)); }

    QSqlDatabase database() const { return m_db.db(); }
    // Another connection: the dataset closes and is opened on it by the next open().
    void setDatabase(const QSqlDatabase &db);
    QString table() const { return m_table; }

    // Opening reads every row; throws Db::Error.
    void open();
    // Reads the rows again and keeps the current row by its key where it still exists.
    // A pending row is posted first; throws Db::Error.
    void refresh();
    void close();
    bool isOpen() const { return m_state != State::Inactive; }

    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    int rowCount() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int currentRow() const { return m_current; }
    RecordButtons buttons() const { return recordButtons(rowCount(), m_current, isEditing()); }

    QStringList fieldNames() const { return m_fields; }
    int fieldIndex(const QString &field) const;
    Kind fieldKind(const QString &field) const;
    // Values of the current row (the pending buffer while editing); booleans come back as
    // bool and dates as QDateTime on both engines, NULL as an invalid QVariant.
    QVariant value(const QString &field) const;
    QVariant oldValue(const QString &field) const;
    QVariant rowValue(int row, const QString &field) const;

    // Moving posts a pending row first; false (and errorOccurred) when that fails.
    bool setCurrentRow(int row);
    bool first() { return isEmpty() || setCurrentRow(0); }
    bool prior() { return m_current <= 0 || setCurrentRow(m_current - 1); }
    bool next() { return m_current >= rowCount() - 1 || setCurrentRow(m_current + 1); }
    bool last() { return isEmpty() || setCurrentRow(rowCount() - 1); }
    // Finds the first row whose field equals value (text without case) and moves there.
    bool locate(const QString &field, const QVariant &value);
    int findRow(const QString &field, const QVariant &value) const;

    // Editing. setValue enters edit state on a browsing row (insert state on an empty
    // table) and converts the value to the column's kind; false when it does not fit.
    bool edit();
    bool insert(); // a new row before the current one
    bool append(); // a new row at the end
    bool setValue(const QString &field, const QVariant &value);
    // Runs the before-post hooks (also for an unchanged row), turns empty texts into NULL,
    // writes the row and reads it back. A row whose values stay as read writes nothing
    // (the change log's new line is dropped). False keeps the row in its state, except when
    // another workstation changed the row since it was read: then nothing is written,
    // the rows are read again and lastErrorConflict() is true.
    bool post();
    void cancel();
    // Deletes the current row (a new row is cancelled); runs the before-delete hooks.
    // A row another workstation changed since it was read is not deleted (as post()).
    bool remove();

    QString lastError() const { return m_lastError; }
    // Whether the last failure was a rule refusing the row (DatasetRefused) rather than
    // the database: windows show the one as a notice, the other as an error.
    bool lastErrorRefused() const { return m_lastRefused; }
    bool lastErrorConflict() const { return m_lastConflict; }

    // Client-side order in the form "Feld1,Feld2 DESC" (empty: the select's order).
    bool setSort(const QString &sortText);
    QString sortText() const { return m_sort; }

    DatasetModel *model() const { return m_model; }

    // The connection's owner: a pending row is posted (its failure refuses the close),
    // the rows are dropped, and an open dataset is opened again after the reopen.
    bool savePending(QString *message) override;
    // A window that listens to errorOccurred has shown the refusal.
    bool refusalShown() const override;
    void release() override;
    void reopen() override;
    void holdPending() override { m_holdPending = true; }
    bool hasPending() const override { return isEditing() || m_parked.has_value(); }
    QString pendingOwner() const override;

signals:
    void stateChanged(Dataset::State state);
    // The current row changed (also after open, refresh and delete): detail datasets
    // follow their master through it.
    void afterScroll();
    void afterPost();
    void afterDelete();
    void afterOpen();
    // The rows were read again (refresh, or after a row changed or deleted elsewhere).
    void afterRefresh();
    // The sort text changed (the grids over the dataset mark their titles by it).
    void sortChanged(const QString &sortText);
    // Every failure of a post, delete or move, with the text to show.
    void errorOccurred(const QString &message);

private:
    friend class DatasetModel;
    // The row locator's column in a select of a table without a key.
    static constexpr const char *kLocator = "velmo_rowloc";
    // The rules registered for this dataset's table (registerTableRules).
    void installTableRules();
    void loadColumns(const QSqlQuery &q);
    QVariant normalize(Kind kind, const QVariant &v, QString *error) const;
    QVariant bindValue(Kind kind, const QVariant &v) const;
    void readRows(QSqlQuery &q);
    QVariantList readRow(const QSqlQuery &q, int offset) const;
    // Fetch on demand: in use, the keys in order, and the values of a row (read with its page).
    bool onDemand() const { return m_onDemand && m_keys.size() == 1 && !m_useLocator; }
    QString onDemandBase() const;
    QVariantList onDemandParams() const { return m_query.isEmpty() ? m_whereParams : m_queryParams; }
    void loadOnDemandColumns();
    // The ORDER BY terms of the sort text in SQL (texts the German way), from its `from`th key.
    QStringList sqlOrderTerms(int from) const;
    QSqlQuery readKeysQuery();
    // On demand by groups (setOnDemandGroups): whether the sort allows it now, the values
    // with their counts in the order of the sort, and the rows as slots of their group.
    // Empties lists and gives their memory back (a list keeps its capacity when only cleared).
    template <typename... Lists> static void emptied(Lists &...lists) { ((lists = {}), ...); }
    struct GroupCount {
        QVariant value;
        int count;
    };
    bool byGroups() const;
    // open() and refresh(): the columns, and either the statement of the rows (q) or the groups.
    std::optional<QList<GroupCount>> readForOpen(std::optional<QSqlQuery> &q);
    QList<GroupCount> readGroupCounts() const;
    void takeGroups(const QList<GroupCount> &groups);
    // The keys of the group of this row's slot take the place of the group's slots.
    void resolveGroup(int row) const;
    // On demand: the row holding this key (its group read when needed), or -1.
    int onDemandRowOf(const QVariant &key) const;
    const QVariantList &rowAt(int row) const;
    void setState(State s);
    bool rowGone() const;
    void fail(const QString &message, bool refused = false);
    QString selectSql() const;
    QString locatorSelect() const;
    QString rowCondition(int row, QVariantList *params) const;
    // rowCondition and "still holds the value read" for the given fields.
    QString unchangedCondition(int row, const QList<int> &fields, QVariantList *params) const;
    bool isTableColumn(int field) const;
    bool rowStillExists(int row) const;
    void conflict(const QString &message);
    void takeReturned(QSqlQuery &q, int row);
    // The save path's steps: the row after the before-post hooks, converted and checked
    // (throws DatasetRefused or Db::Error); the statement that writes it (empty when an
    // edited row changed nothing); the write, with the row the database gives back taken
    // for the current row (false when it gave back none).
    QVariantList checkedValues(bool inserting);
    QString insertStatement(const QVariantList &values, QVariantList *params) const;
    QString updateStatement(const QVariantList &values, QVariantList *params) const;
    bool writeCurrentRow(const QString &sql, const QVariantList &params);
    // A refused write for a key that exists already, naming the row's key values.
    QString duplicateKeyMessage(const QVariantList &values) const;
    void startNewRow(int at);
    // An edit kept over a reconnect: parked by release(), put back on its row by open().
    void park();
    void restoreParked();
    // The row holding these key values (as read), or -1.
    int findKey(const QVariantList &keyValues) const;
    QString quotedTable() const;
    bool moveTo(int row);
    struct SortKey {
        int index;
        bool desc;
    };
    QList<SortKey> sortKeys(const QString &sortText) const;
    static int compareRows(const QVariantList &a, const QVariantList &b, const QList<SortKey> &keys);
    // The rows (old places) in the order of the sort text; empty when it names no field.
    QList<int> sortOrder(const QString &sortText) const;
    // The select's ORDER BY as a sort text when it names only fields of the rows.
    QString selectOrder() const;
    // Moves the current row to its place among the others in that order.
    void placeCurrentRow(const QString &sortText);
    // Puts the rows into that order; answers each old row's new place.
    QList<int> reorderRows(const QList<int> &order);
    // reorderRows() as a layout change of the model.
    void relayout(const QList<int> &order);
    // Rows by the sort text, as a layout change.
    void sortInPlace();

    ConnectionRef m_db;
    QString m_table;
    bool m_released = false;
    bool m_holdPending = false;
    struct Parked {
        State state;
        QVariantList keys; // the row's key values as read (or its locator)
        QVariant locator;
        QVariantList buffer;
        QVariantList old;
    };
    std::optional<Parked> m_parked;
    QVariantList m_reopenAt;
    QStringList m_keys;
    QString m_where;
    QVariantList m_whereParams;
    QString m_orderBy;
    QString m_germanOrder;
    QString m_query;
    QVariantList m_queryParams;
    bool m_readOnly = false;
    bool m_onDemand = false;
    mutable int m_fetched = 0; // rows read on demand and kept
    bool m_changing = false;
    bool m_useLocator = false;
    QHash<QString, Kind> m_kindOverride; // lower-case field -> kind
    QString m_logColumn;
    QSet<QString> m_tableColumns; // lower-case live columns of the table

    QStringList m_fields;
    QHash<FieldKey, int> m_fieldIndex; // built with m_fields: every cell looks its field up
    QList<Kind> m_kinds;
    mutable QList<QVariantList> m_rows; // on demand: empty until read
    mutable QList<QVariant> m_locators; // on demand: the key of each row (or its group's slot)
    QString m_groupColumn;
    QString m_groupCountSql;
    QVariantList m_groupParams;
    QList<QVariant> m_groupValues; // by group: the value
    QList<int> m_groupStarts;      // by group: its first row as read
    QSet<QString> m_placedKeys;    // rows written since the groups were read (placed already)
    QVariantList m_buffer;
    QVariantList m_old;
    int m_current = -1;
    State m_state = State::Inactive;
    QString m_sort;
    QList<int> m_lastMoves; // the last reorder: each old row's new place
    QString m_lastError;
    bool m_lastRefused = false;
    bool m_lastConflict = false;

    QList<RowHook> m_newRowHooks;
    QList<RowHook> m_beforePostHooks;
    QList<DeleteHook> m_beforeDeleteHooks;

    DatasetModel *m_model = nullptr;
};

// The rows of a dataset for a QTableView. Editing a cell moves the dataset to that row
// and sets the value there; the row is written when the dataset posts it.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(Dataset *ds);
    Dataset *dataset() const { return m_ds; }
    // The shown columns in order (default: every field but a catalogue's surrogate key);
    // titles default to field names.
    void setColumns(const QStringList &fields, const QStringList &titles = {});
    QStringList columns() const { return m_columns; }
    QString fieldAt(int column) const { return m_columns.value(column); }
    int columnOf(const QString &field) const;
    // Numbers of this column shown with that many decimals (German separator); a number
    // typed with more is refused, so that what the cell shows is what is stored.
    void setDecimals(const QString &field, int decimals);
    int decimals(const QString &field) const { return m_decimals.value(field.toLower(), -1); }
    // A colour column (0x00BBGGRR): its cell background is the row's colour.
    void setColorColumn(const QString &field) { m_colorField = field; }
    QString colorColumn() const { return m_colorField; }
    // Only these columns take input (default: all); a boolean column outside them shows
    // its check box without taking clicks.
    void setEditableColumns(const QStringList &fields) { m_editable = fields; }
    bool isEditableColumn(const QString &field) const;
    // A window's own look of a cell (colours, a text of its own): an invalid answer
    // keeps the default for that role.
    using RoleHook = std::function<QVariant(int row, const QString &field, int role)>;
    void setRoleHook(RoleHook hook) { m_roleHook = std::move(hook); }
    // Typed input of a cell before it reaches the dataset: may rewrite the value; false
    // refuses the input without a message.
    using EditCheck = std::function<bool(const QString &field, QVariant &value)>;
    void setEditCheck(EditCheck check) { m_editCheck = std::move(check); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    friend class Dataset;
    QStringList shownFields() const;
    // A column's title when the window gives none: the field's name as the catalogue or
    // the dataset's statement spells it.
    QString defaultTitle(const QString &field) const;
    QStringList defaultTitles(const QStringList &fields) const;
    void fieldsChanged();
    void rowChanged(int row);
    Dataset *m_ds;
    QStringList m_columns;
    QStringList m_titles;
    bool m_allFields = true;
    QHash<QString, int> m_decimals; // lower-case field -> decimals
    QString m_colorField;
    QStringList m_editable;
    RoleHook m_roleHook;
    EditCheck m_editCheck;
};
