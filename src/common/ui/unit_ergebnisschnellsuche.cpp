/*
 * Implements a modal quick search over one database table. A caller sets the table name, the
 * search field or fields, a value and the auto-close flag, then runs exec(). Once shown, a
 * single-shot timer starts suchen, which passes a request to Schnellsuche::run, loads the rows
 * into the grid's model and reports the status in a coloured result line. Picking a row by
 * double-click or Enter stores its record and accepts; done() then discards the record unless a
 * row was really chosen, and saves the match-at-start option and the geometry. The TGF functions
 * wrap this sequence and return the chosen record, or nothing.
 */
#include "common/ui/unit_ergebnisschnellsuche.h"

#include "base/colors.h"
#include "common/recordmodel.h"
#include "common/ui/dbgrid.h"
#include "base/ui/gf_ui.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/msgbox.h"
#include "base/ui/listcombo.h"
#include "data/db.h"
#include "data/schema_catalogue.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSqlRecord>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>
#include <memory>

namespace {
constexpr int kAlternateRowColor = 15527141;
constexpr int kLightGreen = 65408;

// A column "Farbe" shows each cell as a swatch of the colour it holds.
class ColorSwatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Values from 0 to 0xFFFFFF fill the whole cell with the colour given by winColorToQColor;
    // anything else, such as NULL text or a negative number, is drawn as ordinary text.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        bool ok = false;
        const qint64 v = index.data(Qt::EditRole).toLongLong(&ok);
        if (!ok || v < 0 || v > 0xFFFFFF) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->fillRect(option.rect, winColorToQColor(v));
    }
};

// Only key presses of Return or keypad Enter count; modifiers are not checked.
bool isEnter(const QEvent *ev) {
    if (ev->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent *>(ev)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

TErgebnisSchnellsuche::TErgebnisSchnellsuche(const QSqlDatabase &db, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_db(db) {
    setObjectName(QStringLiteral("ErgebnisSchnellsuche"));
    setWindowTitle(QStringLiteral("Quick-Search"));
    resize(760, 520);

    toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    QStyle *st = style();
    actClose = toolbar->addAction(st->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Fenster schliessen"));
    toolbar->addSeparator();
    actFirst = toolbar->addAction(st->standardIcon(QStyle::SP_MediaSkipBackward), QStringLiteral("Erster Datensatz"));
    actPrior = toolbar->addAction(st->standardIcon(QStyle::SP_MediaSeekBackward), QStringLiteral("Vorheriger Datensatz"));
    actNext = toolbar->addAction(st->standardIcon(QStyle::SP_MediaSeekForward), QStringLiteral("Nächster Datensatz"));
    actLast = toolbar->addAction(st->standardIcon(QStyle::SP_MediaSkipForward), QStringLiteral("Letzter Datensatz"));
    connect(actClose, &QAction::triggered, this, &QDialog::reject);
    connect(actFirst, &QAction::triggered, this, [this] { moveTo(0); });
    // With no current row, row() is -1, so "next" asks for row 0 and "prior" for -2; moveTo clamps
    // both to the first row.
    connect(actPrior, &QAction::triggered, this, [this] { moveTo(wwDBGrid1->currentIndex().row() - 1); });
    connect(actNext, &QAction::triggered, this, [this] { moveTo(wwDBGrid1->currentIndex().row() + 1); });
    connect(actLast, &QAction::triggered, this, [this] { moveTo(wwDBGrid1->proxy()->rowCount() - 1); });

    label999 = new QLabel(this);
    label999->setObjectName(QStringLiteral("label999"));
    QFont bold = label999->font();
    bold.setBold(true);
    label999->setFont(bold);

    // The field list is not loaded here; the combo calls refillFields to fill it from the table's
    // live columns.
    auto *fields = new ListCombo(this);
    fields->setRefill([this] { refillFields(); });
    combosearchfield = fields;
    combosearchfield->setObjectName(QStringLiteral("combosearchfield"));
    combosearchfield->setEditable(true);
    combosearchfield->setInsertPolicy(QComboBox::NoInsert);
    combosearchfield->setMinimumWidth(200);
    combosearchfield->setToolTip(QStringLiteral("Wählen Sie hier das Datenbankfeld in welchem Sie suchen wollen"));
    combosearchfield->installEventFilter(this);

    wwDBEdit1 = new QLineEdit(this);
    wwDBEdit1->setObjectName(QStringLiteral("wwDBEdit1"));
    wwDBEdit1->setToolTip(QStringLiteral(
        "Tragen Sie den gesuchten Wert (oder einen Teil davon) ein und drücken Sie <ENTER> / <RETURN>"));
    wwDBEdit1->installEventFilter(this);

    wwCheckBox1 = new QCheckBox(QStringLiteral("Uebereinstimmung nur am Anfang"), this);
    wwCheckBox1->setObjectName(QStringLiteral("wwCheckBox1"));
    checkAutoClose = new QCheckBox(QStringLiteral("Flag Autoclose"), this);
    checkAutoClose->setObjectName(QStringLiteral("checkAutoClose"));
    // Hidden, so only callers such as SchnellsucheMulti can set auto-close.
    checkAutoClose->setVisible(false);

    btnstart = new QPushButton(QStringLiteral("START"), this);
    btnstart->setObjectName(QStringLiteral("btnstart"));
    btnstart->setToolTip(QStringLiteral("Die Suche starten"));
    btnstart->setAutoDefault(false);
    connect(btnstart, &QPushButton::clicked, this, &TErgebnisSchnellsuche::suchen);

    lablSuchergebnis = new QLabel(this);
    lablSuchergebnis->setObjectName(QStringLiteral("lablSuchergebnis"));
    lablSuchergebnis->setMinimumHeight(24);
    setResultLine(QStringLiteral("Suchergebnis"), kLightGreen);

    velmosearch = new RecordTableModel(this);
    velmosearch->setObjectName(QStringLiteral("velmosearch"));
    wwDBGrid1 = new DBGrid(this, QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setSourceModel(velmosearch);
    // One layout serves every table searched: a field it does not name is shown all the same.
    wwDBGrid1->setShowUnlistedFields(true);
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    wwDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    wwDBGrid1->setAlternatingRowColors(true);
    QPalette pal = wwDBGrid1->palette();
    pal.setColor(QPalette::AlternateBase, winColorToQColor(kAlternateRowColor));
    wwDBGrid1->setPalette(pal);
    wwDBGrid1->installEventFilter(this);
    // Owned by the grid. Suchen attaches it only to a column named "Farbe".
    m_swatch = new ColorSwatchDelegate(wwDBGrid1);
    connect(wwDBGrid1, &QAbstractItemView::doubleClicked, this, &TErgebnisSchnellsuche::choose);

    btnabbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btnabbrechen->setObjectName(QStringLiteral("btnabbrechen"));
    btnabbrechen->setAutoDefault(false);
    connect(btnabbrechen, &QPushButton::clicked, this, &QDialog::reject);

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Suche in Tabelle"), this), 0, 0);
    form->addWidget(label999, 0, 1, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("Suche in Feld:"), this), 1, 0);
    form->addWidget(combosearchfield, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("Suchbegriff:"), this), 2, 0);
    form->addWidget(wwDBEdit1, 2, 1);
    form->addWidget(btnstart, 2, 2);
    form->addWidget(wwCheckBox1, 3, 1);
    form->addWidget(checkAutoClose, 3, 2);
    form->setColumnStretch(1, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Mit einem Doppelklick auf eine Zeile übernehmen Sie die Auswahl."), this));
    bottom->addStretch();
    bottom->addWidget(btnabbrechen);

    auto *lay = new QVBoxLayout(this);
    lay->setMenuBar(toolbar);
    lay->addLayout(form);
    lay->addWidget(lablSuchergebnis);
    lay->addWidget(wwDBGrid1, 1);
    lay->addLayout(bottom);

    TGF::translation(this);
    TGF::keepGridLayouts(this);
    // The match-at-start checkbox starts from the shared option, and done() writes it back.
    wwCheckBox1->setChecked(Schnellsuche::matchAtStartOption());

    // The first search is put off by 50 ms after showing, so the dialog is already on screen while
    // the query runs.
    timer1.setSingleShot(true);
    timer1.setInterval(50);
    connect(&timer1, &QTimer::timeout, this, &TErgebnisSchnellsuche::suchen);
}

void TErgebnisSchnellsuche::setResultLine(const QString &text, int winColor) {
    lablSuchergebnis->setText(text);
    lablSuchergebnis->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; color: black; }").arg(winColorToQColor(winColor).name()));
    lablSuchergebnis->setProperty("winColor", winColor);
}

void TErgebnisSchnellsuche::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Spontaneous show events come from the window system, for example when the window is
    // restored, and do not reset the choice or search again.
    if (e->spontaneous())
        return;
    m_chosen = false;
    m_record = QSqlRecord();
    timer1.start();
}

void TErgebnisSchnellsuche::suchen() {
    timer1.stop();
    const QString value = wwDBEdit1->text();
    // An empty search value leaves both the grid and the result line unchanged.
    if (value.isEmpty())
        return;
    Schnellsuche::Request req;
    req.table = label999->text();
    // The extra fields come from the caller and are cleared right after use. A second search,
    // started with Enter or START, searches only the field in the combo box.
    req.fields = QStringList{combosearchfield->currentText(), schnellsuchfeld2, schnellsuchfeld3, schnellsuchfeld4};
    req.value = value;
    req.atStart = wwCheckBox1->isChecked();
    schnellsuchfeld2.clear();
    schnellsuchfeld3.clear();
    schnellsuchfeld4.clear();
    // The old rows are dropped before the query, so after a database error the grid stays empty
    // and only the message is shown.
    velmosearch->clear();
    Schnellsuche::Result result;
    try {
        result = Schnellsuche::run(m_db, req);
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
        return;
    }
    velmosearch->setRows(result.fields, result.rows);
    const int farbe = wwDBGrid1->proxy()->sourceColumnOf(QStringLiteral("Farbe"));
    // Delegates are reset on every column because the column layout changes from table to table; a
    // "Farbe" column from an earlier result must not keep the swatch painter.
    for (int c = 0; c < velmosearch->columnCount(); ++c)
        wwDBGrid1->setItemDelegateForColumn(c, nullptr);
    if (farbe >= 0) {
        wwDBGrid1->setItemDelegateForColumn(farbe, m_swatch);
    }
    const Schnellsuche::Status status = Schnellsuche::status(result);
    setResultLine(status.text, status.color);
    if (result.rows.isEmpty())
        return;
    moveTo(0);
    // A single hit with auto-close checked is taken at once and the dialog closes. Column sizing
    // is skipped in that case.
    if (result.rows.size() == 1 && checkAutoClose->isChecked()) {
        choose();
        return;
    }
    TGF::wwgridautosize(wwDBGrid1);
}

void TErgebnisSchnellsuche::moveTo(int row) {
    const int n = wwDBGrid1->proxy()->rowCount();
    if (n == 0)
        return;
    // Out-of-range rows are clamped: with 5 rows, moveTo(7) selects row 4 and moveTo(-1) selects
    // row 0.
    row = qBound(0, row, n - 1);
    wwDBGrid1->setCurrentIndex(wwDBGrid1->proxy()->index(row, 0));
    wwDBGrid1->selectRow(row);
}

void TErgebnisSchnellsuche::choose() {
    // The grid maps its current row back to the model row, which is what record() expects; a
    // negative value means no row is current.
    const int r = wwDBGrid1->currentSourceRow();
    if (r < 0)
        return;
    m_record = velmosearch->record(r);
    m_chosen = true;
    accept();
}

void TErgebnisSchnellsuche::done(int r) {
    timer1.stop();
    // Closing without choosing, or accepting by any path other than choose(), clears the record,
    // so record() is empty whenever chosen() is false.
    if (r != QDialog::Accepted || !m_chosen) {
        m_chosen = false;
        m_record = QSqlRecord();
    }
    Schnellsuche::setMatchAtStartOption(wwCheckBox1->isChecked());
    // The geometry is stored only while the window is still visible, before QDialog::done hides
    // it.
    if (isVisible())
        TGF::saveGeometry(this);
    QDialog::done(r);
}

void TErgebnisSchnellsuche::refillFields() {
    // The typed or selected field name is restored after refilling, even when the table no longer
    // has that column.
    const QString current = combosearchfield->currentText();
    QStringList names;
    try {
        const QString table = Db::liveTable(m_db, label999->text());
        if (!table.isEmpty()) {
            const QSqlRecord rec = Db::record(m_db, Db::tableName(m_db, table));
            // PostgreSQL gives the names in lower case: the list spells them as the catalogue does.
            for (int i = 0; i < rec.count(); ++i)
                names << Schema::columnSpelling(rec.fieldName(i));
        }
    } catch (const Db::Error &) {
        return; // the list stays as it was
    }
    // Signals are blocked so clearing and refilling the combo does not report passing changes of
    // the current item.
    combosearchfield->blockSignals(true);
    combosearchfield->clear();
    combosearchfield->addItems(names);
    combosearchfield->setCurrentText(current);
    combosearchfield->blockSignals(false);
}

bool TErgebnisSchnellsuche::eventFilter(QObject *obj, QEvent *ev) {
    if (obj == wwDBEdit1 && isEnter(ev)) {
        suchen();
        return true;
    } else if (obj == wwDBGrid1 && isEnter(ev)) {
        // Enter on the grid takes the current row, the same as a double-click; Enter in the search
        // edit starts a search.
        choose();
        return true;
    }
    return QDialog::eventFilter(obj, ev);
}

void TErgebnisSchnellsuche::keyPressEvent(QKeyEvent *e) {
    // Enter outside the grid moves on to the next field.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(e);
}

namespace TGF {

std::optional<QSqlRecord> SchnellsucheMulti(const QSqlDatabase &db, const QString &tablename,
                                            const QStringList &feldnamen, const QString &value, bool autosearch) {
    // The dialog is owned by the unique_ptr and deleted on return. Its parent is the active
    // window, which may be null.
    const std::unique_ptr<TErgebnisSchnellsuche> w(new TErgebnisSchnellsuche(db, QApplication::activeWindow()));
    // QStringList::value returns an empty string for a missing index, so a list with one name
    // leaves the extra fields empty.
    w->schnellsuchfeld2 = feldnamen.value(1);
    w->schnellsuchfeld3 = feldnamen.value(2);
    w->schnellsuchfeld4 = feldnamen.value(3);
    w->wwDBEdit1->setText(value);
    w->label999->setText(tablename);
    w->combosearchfield->setCurrentText(feldnamen.value(0));
    w->checkAutoClose->setChecked(autosearch);
    w->exec();
    // Cancel, Escape, the close action, or an accept without a chosen row all give std::nullopt.
    if (!w->chosen())
        return std::nullopt;
    return w->record();
}

std::optional<QSqlRecord> Schnellsuche(const QString &connection, const QString &tablename, const QString &feldname, const QString &value,
                 bool autosearch) {
    // The connection name is turned into a database handle by Schnellsuche::connection before the
    // dialog is built.
    return SchnellsucheMulti(Schnellsuche::connection(connection), tablename, {feldname}, value, autosearch);
}

std::optional<QSqlRecord> SchnellsucheMulti(const QString &connection, const QString &tablename, const QString &feldname,
                      const QString &feldname2, const QString &feldname3, const QString &feldname4,
                      const QString &value, bool autosearch) {
    return SchnellsucheMulti(Schnellsuche::connection(connection), tablename,
                             {feldname, feldname2, feldname3, feldname4}, value, autosearch);
}

} // namespace TGF
