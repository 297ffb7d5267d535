#include "personnel/ui/stammliste.h"

#include "base/colors.h"
#include "common/ui/dbgrid.h"
#include "base/ui/gf_ui.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/msgbox.h"
#include "data/schema_catalogue.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
struct ButtonText {
    const char *key;
    const char *text;
};
// Captions double as hints, as the record buttons of the lists show them.
const ButtonText kButtons[] = {
    {"insert", "Datensatz einfügen"},  {"append", "Datensatz einfügen"}, {"first", "Erster Datensatz"},
    {"prior", "Vorheriger Datensatz"}, {"next", "Nächster Datensatz"},   {"last", "Letzter Datensatz"},
    {"delete", "Datensatz löschen"},   {"post", "Übernehmen"},           {"cancel", "Bearbeiten abbrechen"},
    {"close", "Fenster schliessen"},
};

// The record steps show their short sign as in the other lists, so that the whole toolbar
// fits the window; the hint keeps the text.
QString caption(const QString &hint) {
    for (const TGF::NavStep &n : TGF::navSteps())
        if (hint == QString::fromUtf8(n.hint))
            return QString::fromUtf8(n.text);
    return hint;
}

// The colour column: a link-styled number on the row's colour; no text editor.
class ColorLinkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override {
        return nullptr;
    }

    // The colour itself, not its number.
    QString displayText(const QVariant &, const QLocale &) const override { return {}; }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->font.setUnderline(true);
        option->palette.setColor(QPalette::Text, QColor(0, 0, 0xCC));
    }
};
} // namespace

TStammliste::TStammliste(const QSqlDatabase &db, const Employee::MasterData::Liste &liste,
                         const QStringList &buttonOrder, QWidget *parent)
    : QDialog(parent), m_liste(liste) {
    setObjectName(liste.objectName);
    setWindowTitle(liste.caption);
    setModal(true);

    m_ds = new Dataset(db, liste.table, this);
    m_ds->setObjectName(liste.datasetName);
    // A list of names opens in German order of its first column, so that an edited row
    // keeps its place when the rows are read again.
    if (!liste.columns.isEmpty()) {
        const Schema::Table *t = Schema::table(liste.table);
        const Schema::Column *first = t ? t->column(liste.columns.first().field) : nullptr;
        if (first && first->type == Schema::Type::Text)
            m_ds->setGermanOrderBy(first->name);
    }
    QStringList fields, titles;
    for (const Employee::MasterData::Column &c : liste.columns) {
        fields << c.field;
        titles << (c.title.isEmpty() ? c.field : c.title);
        if (c.decimals >= 0)
            m_ds->model()->setDecimals(c.field, c.decimals);
    }
    m_ds->model()->setColumns(fields, titles);

    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(2, 2, 2, 2);
    m_toolbar = new QToolBar(this);
    m_toolbar->setObjectName(QStringLiteral("ToolBar1"));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_layout->addWidget(m_toolbar);
    for (const QString &key : buttonOrder) {
        for (const ButtonText &b : kButtons) {
            if (key != QLatin1String(b.key))
                continue;
            QAction *a = addToolButton(caption(QString::fromUtf8(b.text)), QString::fromUtf8(b.text));
            m_buttons.insert(key, a);
        }
    }
    if (QAction *a = m_buttons.value(QStringLiteral("insert")))
        connect(a, &QAction::triggered, this, &TStammliste::insertRow);
    if (QAction *a = m_buttons.value(QStringLiteral("append")))
        connect(a, &QAction::triggered, this, &TStammliste::appendRow);
    // The record buttons walk the rows as the grid shows them (sorted and filtered).
    if (QAction *a = m_buttons.value(QStringLiteral("first")))
        connect(a, &QAction::triggered, this, [this] { m_grid->moveToShownRow(0); });
    if (QAction *a = m_buttons.value(QStringLiteral("prior")))
        connect(a, &QAction::triggered, this, [this] { m_grid->moveToShownRow(m_grid->shownCurrentRow() - 1); });
    if (QAction *a = m_buttons.value(QStringLiteral("next")))
        connect(a, &QAction::triggered, this, [this] { m_grid->moveToShownRow(m_grid->shownCurrentRow() + 1); });
    if (QAction *a = m_buttons.value(QStringLiteral("last")))
        connect(a, &QAction::triggered, this, [this] { m_grid->moveToShownRow(m_grid->proxy()->rowCount() - 1); });
    if (QAction *a = m_buttons.value(QStringLiteral("delete")))
        connect(a, &QAction::triggered, this, &TStammliste::deleteRow);
    if (QAction *a = m_buttons.value(QStringLiteral("post")))
        connect(a, &QAction::triggered, this, &TStammliste::postRow);
    if (QAction *a = m_buttons.value(QStringLiteral("cancel")))
        connect(a, &QAction::triggered, this, &TStammliste::cancelRow);
    if (QAction *a = m_buttons.value(QStringLiteral("close")))
        connect(a, &QAction::triggered, this, &QWidget::close);
    // The keyboard: Einfg/Strg+N, Strg+S, Esc, Strg+Entf and the record steps.
    const struct {
        const char *key;
        TGF::RecordKey rk;
    } keys[] = {{"insert", TGF::RecordKey::New},    {"append", TGF::RecordKey::New},
                {"first", TGF::RecordKey::First},   {"prior", TGF::RecordKey::Prior},
                {"next", TGF::RecordKey::Next},     {"last", TGF::RecordKey::Last},
                {"delete", TGF::RecordKey::Delete}, {"post", TGF::RecordKey::Save}};
    for (const auto &k : keys)
        TGF::setRecordKeys(m_buttons.value(QLatin1String(k.key)), k.rk);
    // Esc is handled by the window (a cell editor takes it first); the hint names it.
    if (QAction *a = m_buttons.value(QStringLiteral("cancel")))
        a->setToolTip(TGF::hintWithKeys(a->toolTip(), TGF::RecordKey::Cancel));

    m_grid = new DBGrid(this, QStringLiteral("wwDBGrid1"));
    m_grid->bindDataset(m_ds);
    // Enter in a cell being typed stores the changed row, as Enter on the row does.
    connect(m_grid, &DBGrid::editorSubmitted, this,
            [this] {
                if (m_ds->isEditing())
                    m_ds->post();
            },
            Qt::QueuedConnection);
    m_grid->setTitleMenu(true);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setWordWrap(true);
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    const int charWidth = m_grid->fontMetrics().averageCharWidth();
    GridColumns design;
    for (const Employee::MasterData::Column &c : liste.columns)
        design << GridColumn{c.field, c.width * charWidth + 12, c.title};
    m_grid->setDesignColumns(design);
    m_layout->addWidget(m_grid, 1);

    // The title menu: filter, column choice and export.
    QHeaderView *header = m_grid->horizontalHeader();
    header->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *filter = new QAction(QStringLiteral("Filter"), header);
    filter->setObjectName(QStringLiteral("actFilter"));
    connect(filter, &QAction::triggered, this, &TStammliste::filterRows);
    auto *choose = new QAction(QStringLiteral("Spalten auswählen"), header);
    choose->setObjectName(QStringLiteral("actSpaltenauswahl"));
    connect(choose, &QAction::triggered, this, [this] { TGF::wwgridconfig(m_grid); });
    auto *exportList = new QAction(QStringLiteral("Daten lt. Liste in Excel exportieren"), header);
    exportList->setObjectName(QStringLiteral("actExport"));
    connect(exportList, &QAction::triggered, this,
            [this] { TGF::wwgridexcelexport(m_grid, objectName() + QStringLiteral(".xls")); });
    header->addActions({filter, choose, exportList});

    connect(m_ds, &Dataset::afterScroll, this, &TStammliste::updateButtons);
    connect(m_ds, &Dataset::stateChanged, this, &TStammliste::updateButtons);
    // A posted row that no longer matches the filter leaves the grid.
    for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_grid->proxy(), sig, this, &TStammliste::updateButtons);
    connect(m_grid->proxy(), &QAbstractItemModel::modelReset, this, &TStammliste::updateButtons);
    connect(m_grid->proxy(), &QAbstractItemModel::layoutChanged, this, &TStammliste::updateButtons);
    connect(m_ds, &Dataset::errorOccurred, this, [this](const QString &msg) { Msg::error(this, msg); });

    resize(qMax(360, header->length() + 60), 420);
    updateButtons();
}

TStammliste::~TStammliste() = default;

QString TStammliste::gridSection() const {
    return m_grid->iniSection();
}

void TStammliste::setGridSection(const QString &section) {
    m_grid->setIniSection(section);
}

QAction *TStammliste::addToolButton(const QString &text, const QString &hint) {
    QAction *a = m_toolbar->addAction(text);
    a->setToolTip(hint);
    a->setStatusTip(hint);
    return a;
}

void TStammliste::filterRows() {
    // The pending row is stored first; a refused one keeps the list as it is.
    commitEditor();
    if (m_ds->isEditing() && !m_ds->post())
        return;
    TGF::wwgridfilter(m_grid);
    // The current row is one the user sees.
    if (m_grid->shownCurrentRow() < 0)
        m_grid->moveToShownRow(0);
    m_grid->syncToDataset();
    updateButtons();
}

void TStammliste::updateButtons() {
    // Counted over the rows shown: a filter hides the others from the record buttons.
    const RecordButtons b = recordButtons(m_grid->proxy()->rowCount(), m_grid->shownCurrentRow(), m_ds->isEditing());
    const auto set = [this](const char *key, bool on) {
        if (QAction *a = m_buttons.value(QString::fromLatin1(key)))
            a->setEnabled(on);
    };
    set("first", b.first);
    set("prior", b.prior);
    set("next", b.next);
    set("last", b.last);
    set("insert", b.insert);
    set("append", b.insert);
    set("delete", b.remove);
    set("post", b.post);
    set("cancel", b.cancel);
}

bool TStammliste::openData() {
    try {
        if (m_liste.layoutBeforeOpen) {
            m_grid->loadLayout();
            m_ds->open();
        } else {
            m_ds->open();
            m_grid->loadLayout();
        }
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return false;
    }
    m_opened = true;
    updateButtons();
    return true;
}

void TStammliste::showEvent(QShowEvent *e) {
    // The per-form set-up once the window is complete (the subclasses add their controls
    // and default size after the base), before it appears.
    if (!m_setUp) {
        m_setUp = true;
        TGF::translation(this);
        // The set-up's own fitting watches later showings only: a stored narrow geometry
        // would put the toolbar's buttons behind its "»".
        TGF::fitToScreen(this);
    }
    QDialog::showEvent(e);
    // Every control passes its keys through the window first (Enter moves on).
    const auto children = findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (!w->property("velmoEnterFilter").toBool()) {
            w->setProperty("velmoEnterFilter", true);
            w->installEventFilter(this);
        }
    }
    if (!m_opened)
        openData();
}

bool TStammliste::eventFilter(QObject *watched, QEvent *e) {
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        auto *w = qobject_cast<QWidget *>(watched);
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier));
        const bool editorOpen = m_grid->isEditorOpen();
        // Strg+Entf in the grid (also where the window's shortcut does not reach it).
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier) && watched == m_grid &&
            !editorOpen) {
            if (QAction *del = m_buttons.value(QStringLiteral("delete")); del && del->isEnabled())
                deleteRow();
            return true;
        }
        // Esc cancels the edit in progress; with nothing to cancel it closes the window.
        if (k->key() == Qt::Key_Escape && plain && m_ds->isEditing()) {
            cancelRow();
            return true;
        }
        if (watched == m_grid && !editorOpen && plain) {
            const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
            // Enter on a changed row stores it.
            if (enter && m_ds->isEditing()) {
                postRow();
                return true;
            }
            // Down on the last row adds a row, where the list takes new rows.
            if (k->key() == Qt::Key_Down && m_grid->shownCurrentRow() == m_grid->proxy()->rowCount() - 1 &&
                m_ds->state() != Dataset::State::Insert) {
                QAction *add = m_buttons.value(QStringLiteral("append"));
                if (!add)
                    add = m_buttons.value(QStringLiteral("insert"));
                if (add && add->isEnabled()) {
                    if (m_ds->isEditing() && !m_ds->post())
                        return true;
                    appendRow();
                    return true;
                }
            }
        }
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && !(k->modifiers() & Qt::ShiftModifier) && w) {
            bool inGrid = false;
            for (QWidget *p = w; p && p != this; p = p->parentWidget())
                if (qobject_cast<QAbstractItemView *>(p))
                    inGrid = true;
            if (!inGrid) {
                focusNextChild();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}

bool TStammliste::closeRequest() {
    if (m_closed)
        return true;
    if (m_opened)
        m_grid->saveLayout();
    TGF::saveGeometry(this);
    commitEditor();
    if (m_ds->isEditing() && !m_ds->post()) {
        // The database's reason was shown already; nothing is dropped without asking.
        if (!Msg::question(this, QStringLiteral("Änderungen verwerfen?"), QString(), QMessageBox::No))
            return false;
        m_ds->cancel();
    }
    m_ds->close();
    m_closed = true;
    afterClose();
    return true;
}

void TStammliste::closeEvent(QCloseEvent *e) {
    if (!closeRequest()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TStammliste::reject() {
    if (closeRequest())
        QDialog::reject();
}

void TStammliste::appendRow() {
    commitEditor();
    if (m_ds->append())
        m_grid->setFocus();
}

void TStammliste::insertRow() {
    commitEditor();
    if (m_ds->insert())
        m_grid->setFocus();
}

void TStammliste::deleteRow() {
    if (m_ds->isEmpty() || m_grid->shownCurrentRow() < 0)
        return;
    if (!Msg::question(this, QStringLiteral("Datensatz löschen?")))
        return;
    m_ds->remove();
}

void TStammliste::commitEditor() {
    // An open cell editor hands its value to the dataset before the row is written.
    m_grid->commitEdit();
}

void TStammliste::postRow() {
    commitEditor();
    m_ds->post();
}

void TStammliste::cancelRow() {
    // The open cell editor is dropped with the row.
    if (QWidget *editor = m_grid->indexWidget(m_grid->currentIndex()))
        QMetaObject::invokeMethod(
            m_grid, "closeEditor", Q_ARG(QWidget *, editor),
            Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::RevertModelCache));
    m_ds->cancel();
    m_grid->setFocus();
}

namespace {
const QStringList kListButtons = {
    QStringLiteral("insert"), QStringLiteral("first"),  QStringLiteral("prior"),
    QStringLiteral("next"),   QStringLiteral("last"),   QStringLiteral("delete"),
    QStringLiteral("post"),   QStringLiteral("cancel"), QStringLiteral("close")};
const Employee::MasterData::Liste &def(const char *name) {
    return *Employee::MasterData::liste(QString::fromLatin1(name));
}
} // namespace

TAbteilungen::TAbteilungen(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Abteilungen"), kListButtons, parent) {}
TFamilienstand::TFamilienstand(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Familienstand"), kListButtons, parent) {}
TBetriebsstaetten::TBetriebsstaetten(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Betriebsstaetten"), kListButtons, parent) {}
TArbeitsgruppen::TArbeitsgruppen(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Arbeitsgruppen"), kListButtons, parent) {}
TStatus::TStatus(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Status"), kListButtons, parent) {}
TArbeitsplan::TArbeitsplan(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Arbeitsplan"), kListButtons, parent) {}
TGeschlecht::TGeschlecht(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Geschlecht"), kListButtons, parent) {}

TFehlarten::TFehlarten(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, def("Fehlarten"), kListButtons, parent) {
    Employee::MasterData::installFehlartenRules(dataset());
    dataset()->model()->setColorColumn(QStringLiteral("Farbe"));
    const int col = dataset()->model()->columnOf(QStringLiteral("Farbe"));
    grid()->setItemDelegateForColumn(col, new ColorLinkDelegate(grid()));
    connect(grid(), &QAbstractItemView::clicked, this, [this, col](const QModelIndex &index) {
        if (index.column() == col)
            chooseColor(grid()->sourceRow(index.row()));
    });
}

void TFehlarten::chooseColor(int row) {
    Dataset *ds = dataset();
    if (!ds->setCurrentRow(row))
        return;
    const QVariant v = ds->value(QStringLiteral("Farbe"));
    const QColor chosen =
        Msg::getColor(this, v.isNull() ? QColor(Qt::white) : winColorToQColor(v.toLongLong()));
    if (!chosen.isValid())
        return;
    ds->setValue(QStringLiteral("Farbe"), qColorToWinColor(chosen));
}
