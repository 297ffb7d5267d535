/*
 * A modal browser that shows one database table at a time. The combo box lists the names from
 * Employee::DataExport::tableNames, and loadTable opens the chosen one into a Dataset bound to the
 * grid. The toolbar moves the current row, opens the column chooser or exports the grid to a
 * spreadsheet file. ADOQuery4 is the single live dataset: releaseData unbinds the grid before
 * deleting it, and both a reload and a close go through releaseData. Whether cells can be edited
 * is decided in applyEditable from m_editable, which a double-click on the panel switches on, and
 * from the loaded table's info. Pending edits are posted before a reload, an export or a close.
 */
#include "personnel/ui/unit_datenexport.h"

#include "common/ui/dbgrid.h"
#include "base/ui/gf_ui.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/msgbox.h"
#include "data/dataset.h"
#include "data/connectionuser.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

TDatenExport::TDatenExport(const QSqlDatabase &db, QWidget *parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("DatenExport"));
    setWindowTitle(QStringLiteral("Daten-Export"));
    setModal(true);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Each action gets its object name and repeats its text as its tooltip. actSpalten's tooltip
    // is replaced just below.
    auto add = [bar](const char *name, const char *text) {
        QAction *a = bar->addAction(QString::fromUtf8(text));
        a->setObjectName(QLatin1String(name));
        a->setToolTip(QString::fromUtf8(text));
        return a;
    };
    actSchliessen = add("actSchliessen", "Fenster schliessen");
    QAction *first = add("actErster", "Erster Datensatz");
    QAction *prior = add("actVorheriger", "Vorheriger Datensatz");
    QAction *next = add("actNaechster", "Nächster Datensatz");
    QAction *last = add("actLetzter", "Letzter Datensatz");
    actExportieren = add("actExportieren", "Exportieren");
    actSpalten = add("actSpalten", "Spalten auswählen");
    actSpalten->setToolTip(QStringLiteral("Spalten der Liste auswählen und anordnen"));
    lay->addWidget(bar);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::StyledPanel);
    Panel1->setToolTip(QStringLiteral("Doppelklick: Tabelle bearbeiten"));
    auto *panelLay = new QHBoxLayout(Panel1);
    auto *label = new QLabel(QStringLiteral("Tabellenauswahl:"), Panel1);
    Berichtsauswahl = new QComboBox(Panel1);
    Berichtsauswahl->setObjectName(QStringLiteral("Berichtsauswahl"));
    // The combo box is editable with NoInsert, so the user may type a table name but typed text is
    // never added to the list. Enter on typed text is handled further down.
    Berichtsauswahl->setEditable(true);
    Berichtsauswahl->setInsertPolicy(QComboBox::NoInsert);
    Berichtsauswahl->setMinimumWidth(260);
    label->setBuddy(Berichtsauswahl);
    lblhinweis = new QLabel(Panel1);
    lblhinweis->setObjectName(QStringLiteral("lblhinweis"));
    panelLay->addWidget(label);
    panelLay->addWidget(Berichtsauswahl);
    panelLay->addWidget(lblhinweis, 1);
    // Both the panel and the label inside it are watched, so a double-click on either one switches
    // editing on (see eventFilter).
    Panel1->installEventFilter(this);
    lblhinweis->installEventFilter(this);
    lay->addWidget(Panel1);

    wwDBGrid1 = new DBGrid(this, QStringLiteral("wwDBGrid1"));
    wwDBGrid1->setShowUnlistedFields(true);
    // The grid stays without edit triggers until applyEditable sets them for an editable table.
    wwDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wwDBGrid1->setCornerButtonEnabled(true);
    lay->addWidget(wwDBGrid1, 1);
    // the corner button opens the column chooser
    if (auto *corner = wwDBGrid1->findChild<QAbstractButton *>()) {
        // disconnect drops every connection the button already had, so a click runs only the
        // column chooser. If findChild finds no button, none of this is set up.
        corner->disconnect();
        corner->setToolTip(QStringLiteral("Spalten auswählen"));
        connect(corner, &QAbstractButton::clicked, this, [this] { TGF::wwgridconfig(wwDBGrid1); });
    }

    connect(actSchliessen, &QAction::triggered, this, &QWidget::close);
    connect(actExportieren, &QAction::triggered, this, &TDatenExport::exportTable);
    connect(actSpalten, &QAction::triggered, this, [this] {
        // Unlike the corner button, the toolbar action refuses to run while no table is loaded.
        if (!ADOQuery4) {
            Msg::information(this, QStringLiteral("Bitte wählen Sie zuerst eine Tabelle."));
            return;
        }
        TGF::wwgridconfig(wwDBGrid1);
    });
    // `which` selects the move: 0 first, 1 previous, 2 next, 3 last. The dataset row is mapped to
    // its shown row in the grid, moved, and mapped back. Example with 5 shown rows and the cursor
    // on shown row 4: next gives qBound(0, 5, 4) = 4, so the cursor stays on the last row.
    // Previous from row 0 stays at 0.
    auto move = [this](int which) {
        // With no table or no shown rows nothing moves; this check also keeps rows - 1 from
        // becoming -1.
        if (!ADOQuery4 || wwDBGrid1->proxy()->rowCount() == 0)
            return;
        const int cur = wwDBGrid1->shownRow(ADOQuery4->currentRow());
        const int rows = wwDBGrid1->proxy()->rowCount();
        const int target = which == 0 ? 0 : which == 3 ? rows - 1 : qBound(0, cur + (which == 1 ? -1 : 1), rows - 1);
        ADOQuery4->setCurrentRow(wwDBGrid1->sourceRow(target));
    };
    connect(first, &QAction::triggered, this, [move] { move(0); });
    connect(prior, &QAction::triggered, this, [move] { move(1); });
    connect(next, &QAction::triggered, this, [move] { move(2); });
    connect(last, &QAction::triggered, this, [move] { move(3); });
    connect(Berichtsauswahl, &QComboBox::activated, this, [this] { loadTable(); });
    // Enter on typed text: a listed name has been loaded through `activated` already
    connect(Berichtsauswahl->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // The comparison trims the text and ignores case, so Enter on the name of the table
        // already loaded does not reload it.
        if (ADOQuery4 && m_info.name.compare(Berichtsauswahl->currentText().trimmed(), Qt::CaseInsensitive) == 0)
            return;
        loadTable();
    });

    resize(900, 560);
}

TDatenExport::~TDatenExport() = default;

void TDatenExport::showEvent(QShowEvent *e) {
    // m_setUp makes this setup run once, on the first show rather than in the constructor. Later
    // shows go straight to the base class.
    if (!m_setUp) {
        m_setUp = true;
        TGF::translation(this);
        // Every control passes its keys through the window first (Enter moves on).
        for (QWidget *w : findChildren<QWidget *>())
            w->installEventFilter(this);
        QStringList names;
        // If the table list fails, the error is reported and the list stays empty, so no table is
        // loaded.
        try {
            names = Employee::DataExport::tableNames(m_db);
        } catch (const Db::Error &err) {
            Msg::error(this, err.message());
        }
        Berichtsauswahl->addItems(names);
        // the first table is chosen and shown with its rows
        Berichtsauswahl->setCurrentIndex(names.isEmpty() ? -1 : 0);
        // The load is queued so the window appears before the query runs. The check inside skips
        // it if the window was closed in between or a table was already loaded.
        if (!names.isEmpty())
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!m_closed && !ADOQuery4)
                        loadTable();
                },
                Qt::QueuedConnection);
    }
    QDialog::showEvent(e);
}

void TDatenExport::releaseData() {
    if (!ADOQuery4)
        return;
    // The grid is detached before the dataset is deleted so that it keeps no pointer to the
    // deleted model.
    wwDBGrid1->setSourceModel(nullptr);
    delete ADOQuery4;
    ADOQuery4 = nullptr;
}

bool TDatenExport::loadTable() {
    // An open edit of the current row is posted first. If posting fails, the current table stays
    // loaded and nothing changes.
    if (ADOQuery4 && ADOQuery4->isEditing() && !ADOQuery4->post())
        return false;
    QString error;
    std::optional<Employee::DataExport::TableInfo> info;
    try {
        // describe either returns the table's info, or leaves it empty and puts the reason in
        // error. A thrown Db::Error is routed into the same error path.
        info = Employee::DataExport::describe(m_db, Berichtsauswahl->currentText(), &error);
    } catch (const Db::Error &e) {
        error = e.message();
    }
    if (!info) {
        Msg::error(this, error);
        return false;
    }
    // The old dataset is released only after the new name has been checked, so a refused name
    // leaves the previous table in the grid.
    releaseData();
    m_info = *info;
    ADOQuery4 = new Dataset(m_db, m_info.name, this);
    ADOQuery4->setObjectName(QStringLiteral("ADOQuery4"));
    ADOQuery4->setQuery(Employee::DataExport::selectSql(m_info));
    ADOQuery4->setKeyColumns(m_info.primaryKey);
    connect(ADOQuery4, &Dataset::errorOccurred, this, [this](const QString &msg) { Msg::error(this, msg); });
    // Read-only mode and edit triggers are applied before open, from m_editable and the new
    // m_info.
    applyEditable();
    try {
        ADOQuery4->open();
    } catch (const Db::Error &e) {
        // After a failed open, the dataset is deleted again and the grid stays empty. m_info still
        // holds the info of the table that failed.
        releaseData();
        Msg::error(this, e.message());
        return false;
    }
    // titles in the catalogue's spelling: PostgreSQL gives the names folded
    ADOQuery4->model()->setColumns(m_info.columns, m_info.titles);
    wwDBGrid1->bindDataset(ADOQuery4);
    TGF::wwgridautosize(wwDBGrid1);
    return true;
}

void TDatenExport::applyEditable() {
    // Editing needs both the double-click and a table that allows it. Example: with m_editable
    // true on a view, `on` is false and the note says the view is read-only.
    const bool on = m_editable && m_info.editable();
    if (ADOQuery4)
        ADOQuery4->setReadOnly(!on);
    wwDBGrid1->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                        QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                  : QAbstractItemView::NoEditTriggers);
    QString note;
    // The note stays empty before any table is loaded (m_info.name is empty) and while editing is
    // off.
    if (m_editable && !m_info.name.isEmpty() && !m_info.editable())
        note = m_info.isView ? QStringLiteral("Sicht: nur lesbar")
                             : QStringLiteral("Tabelle ohne Primärschlüssel: nur lesbar");
    else if (on)
        note = QStringLiteral("Bearbeiten eingeschaltet");
    lblhinweis->setText(note);
}

void TDatenExport::makeEditable() {
    m_editable = true;
    applyEditable();
}

bool TDatenExport::exportTable() {
    if (!ADOQuery4) {
        Msg::information(this, QStringLiteral("Bitte wählen Sie zuerst eine Tabelle."));
        return false;
    }
    // Posting first makes the export include a row that is still being edited. If posting fails,
    // nothing is exported.
    if (ADOQuery4->isEditing() && !ADOQuery4->post())
        return false;
    return TGF::wwgridexcelexport(wwDBGrid1, Employee::DataExport::exportFileName(m_info.title));
}

bool TDatenExport::closeQuery() {
    // QDialog::closeEvent calls reject for a visible dialog, which comes back here. m_closed lets
    // that second call pass without saving the geometry or asking again.
    if (m_closed)
        return true;
    TGF::saveGeometry(this);
    // A row that cannot be posted leads to a question. No, the default, keeps the window open with
    // the edit still pending.
    if (ADOQuery4 && ADOQuery4->isEditing() && !ADOQuery4->post()) {
        if (!Msg::question(this, QStringLiteral("Änderungen verwerfen?"), QString(), QMessageBox::No))
            return false;
        ADOQuery4->cancel();
    }
    // The dataset is freed as soon as the window closes, not only when the window object is
    // destroyed.
    releaseData();
    m_closed = true;
    return true;
}

void TDatenExport::closeEvent(QCloseEvent *e) {
    if (!closeQuery()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void TDatenExport::reject() {
    if (closeQuery())
        QDialog::reject();
}

bool TDatenExport::eventFilter(QObject *watched, QEvent *e) {
    // A double-click on the panel or its label turns editing on for this table and for every table
    // loaded later. The event is consumed.
    if (e->type() == QEvent::MouseButtonDblClick && (watched == Panel1 || watched == lblhinweis)) {
        makeEditable();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        auto *w = qobject_cast<QWidget *>(watched);
        // Shift+Enter, and Enter on non-widget objects, fall through to the base class.
        if (enter && !(k->modifiers() & Qt::ShiftModifier) && w) {
            // Enter in the table list loads it (the list's own handling); elsewhere outside
            // the grid it moves to the next control.
            bool inView = false;
            // The loop walks up from the widget that got the key to this window. Any item view,
            // such as the grid, or the table list itself keeps Enter for its own use.
            for (QWidget *p = w; p && p != this; p = p->parentWidget())
                if (qobject_cast<QAbstractItemView *>(p) || p == Berichtsauswahl)
                    inView = true;
            // Example: Enter in a line edit outside the grid moves focus to the next control and
            // the key is consumed.
            if (!inView) {
                focusNextChild();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, e);
}
