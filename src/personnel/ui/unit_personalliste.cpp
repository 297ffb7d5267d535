/*
 * Runs the staff list window: a Dataset over Personal feeds a DBGrid, with the form-letter
 * selector and the leavers box above it, a report bar, and an A–Z letter bar on its left. reload
 * closes and reopens the dataset with a query built from the box and today's date; it runs on a
 * non-spontaneous show, on a click of the box and after a reconnect while visible. Each step that
 * leaves the row (reload, letter jump, report run, Enter, close) first commits the grid's open
 * editor and posts a pending edit, and stops when the post is refused. The link columns and the
 * New action call out through Links, each gated by its action, after storing the chosen number as
 * the session's search number.
 */
#include "personnel/ui/unit_personalliste.h"

#include "base/clock.h"
#include "base/session.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/linkcolumn.h"
#include "common/ui/reportbar.h"
#include "data/dataset.h"
#include "data/connectionuser.h"
#include "personnel/personalliste.h"
#include "common/ui/listbuttons.h"
#include "personnel/ui/serienbriefauswahl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Without an action the link always runs; with one, its rights decide.
bool mayRun(const QPointer<QAction> &a) {
    return !a || a->isEnabled();
}
} // namespace

TPersonalliste::TPersonalliste(const QSqlDatabase &db, QWidget *parent) : QWidget(parent, Qt::Window), m_db(db) {
    setObjectName(QStringLiteral("Personalliste"));
    setWindowTitle(QStringLiteral("Personalliste"));
    m_ds = new Dataset(db, QStringLiteral("Personal"), this);
    m_ds->setObjectName(QStringLiteral("tablepersonalliste"));
    // Personalnummer is the key the dataset uses to identify a row when storing an edit.
    m_ds->setKeyColumns({QStringLiteral("Personalnummer")});
    // The login name is passed as a function, not as a value taken here.
    Employee::StaffList::installRules(*m_ds, [] { return session().anmeldename(); });
    QStringList editable = Employee::StaffList::columns();
    // Memo columns are dropped, so only the remaining list columns can be typed into in the grid.
    for (const QString &memo : Employee::StaffList::memoColumns())
        editable.removeAll(memo);
    m_ds->model()->setEditableColumns(editable);

    buildUi();
    resize(1200, 680);
    TGF::translation(this);
    TGF::keepGridLayouts(this);
    TGF::enterMovesFocus(this);
    connect(m_ds, &Dataset::errorOccurred, this, [this](const QString &msg) { Msg::error(this, msg); });
    // A cell being typed goes to the row before the owner of the connection saves it; the
    // list is read again after a reconnect.
    new ConnectionHooks(this, m_db.name(),
                        {[this](QString *) {
                             commitEditor();
                             return true;
                         },
                         {},
                         [this] {
                             // A hidden window is not read here; its next show reads it through
                             // showEvent.
                             if (isVisible())
                                 reload();
                         }});
}

TPersonalliste::~TPersonalliste() = default;

void TPersonalliste::buildUi() {
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);

    // Top panel: the form letter, its templates and the filter of leavers.
    auto *top = new QHBoxLayout;
    m_auswahl = new SerienbriefAuswahl(m_db, this);
    top->addWidget(m_auswahl);
    top->addSpacing(20);
    m_alle = new QCheckBox(QStringLiteral("auch ausgeschiedene Mitarbeiter anzeigen"), this);
    m_alle->setObjectName(QStringLiteral("CheckAllekontakte"));
    // Checked from the start, so the first load includes leavers.
    m_alle->setChecked(true);
    connect(m_alle, &QCheckBox::clicked, this, [this] { reload(); });
    top->addWidget(m_alle);
    top->addStretch(1);
    lay->addLayout(top);

    // Toolbar: close, the report buttons with the report combo, new, export, records, filter.
    m_bar = new ReportBar(this, QString(), true);
    m_bar->setObjectName(QStringLiteral("ToolBar1"));
    m_bar->setReportNames(Employee::StaffList::reportNames(), QStringLiteral("Berichtsauswahl:"));
    m_bar->reportCombo()->setObjectName(QStringLiteral("comboBerichtsauswahl"));
    m_bar->reportCombo()->setEditable(true);
    m_bar->reportCombo()->setMinimumWidth(260);
    connect(m_bar->reportCombo(), &QComboBox::activated, this, [this] { applyReportSort(); });
    auto *close = new QAction(QStringLiteral("Schliessen"), m_bar);
    close->setObjectName(QStringLiteral("actSchliessen"));
    close->setToolTip(QStringLiteral("Fenster schliessen"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    // value(0) gives null on an empty toolbar, and insertAction with null appends, so close goes
    // first or alone.
    m_bar->insertAction(m_bar->actions().value(0), close);
    m_bar->setDatabase(m_db);
    // The datasets are built at each run, from the grid's model at that moment plus the letter
    // selection's data.
    m_bar->setDatasets([this] {
        return QList<Report::DataSetPtr>{Report::fromModel(m_grid->model(), QStringLiteral("tablepersonalliste")),
                                         m_auswahl->reportData()};
    });
    // The report's sort is set again before every run: a title click since then is replaced.
    m_bar->setBeforeRun([this] {
        // Returning false stops the run when a pending edit could not be posted.
        if (!postPending())
            return false;
        applyReportSort();
        return true;
    });
    auto *neu = m_bar->addAction(QStringLiteral("Neu"));
    neu->setObjectName(QStringLiteral("actNeuerMitarbeiter"));
    neu->setToolTip(QStringLiteral("Neuen Mitarbeiter anlegen"));
    connect(neu, &QAction::triggered, this, &TPersonalliste::newEmployee);
    lay->addWidget(m_bar);

    m_grid = new DBGrid(this, QStringLiteral("wwDBGrid6"));
    m_grid->setIniSection(QStringLiteral("Personallisteneu7d"));
    m_grid->bindDataset(m_ds);
    // AnyKeyPressed lets typing on a selected cell start editing it.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_bar->setExport(m_grid, QStringLiteral("Personalliste.xls"));
    m_grid->installEventFilter(this);

    // The list buttons post a pending edit first and do nothing when it is refused.
    addListButtons(m_bar, m_grid, [this] { return postPending(); });

    // The grid with the letter bar on its left.
    auto *body = new QHBoxLayout;
    auto *letters = new QVBoxLayout;
    letters->setSpacing(0);
    // 26 buttons in order, so the index in m_letters is the letter minus 'A', which letterButton
    // relies on.
    for (char c = 'A'; c <= 'Z'; ++c) {
        auto *b = new QToolButton(this);
        const QString letter(QChar::fromLatin1(c));
        b->setText(letter);
        b->setObjectName(QStringLiteral("btn") + letter);
        b->setAutoRaise(true);
        b->setFixedSize(24, 20);
        connect(b, &QToolButton::clicked, this, [this, letter] { jumpToLetter(letter); });
        letters->addWidget(b);
        m_letters << b;
    }
    letters->addStretch(1);
    body->addLayout(letters);
    body->addWidget(m_grid, 1);
    lay->addLayout(body, 1);

    GridColumns design;
    const QFontMetrics fm = m_grid->horizontalHeader()->fontMetrics();
    const int cw = fm.averageCharWidth();
    // Each width is the larger of a char-based width and the title plus 20: with cw 7, a normal
    // column gets 84, or more for a long title; AdresseBild, Bemerkungen and Protokoll get 210.
    for (const QString &c : Employee::StaffList::columns()) {
        const bool wide = c == QLatin1String("AdresseBild") || c == QLatin1String("Bemerkungen") ||
                          c == QLatin1String("Protokoll");
        design << GridColumn{c, qMax((wide ? 30 : 12) * cw, fm.horizontalAdvance(c) + 20), QString()};
    }
    m_grid->setDesignColumns(design);

    placeLinks();
}

void TPersonalliste::placeLinks() {
    // QPointer is null until the first placement, and deleting null does nothing, so the first
    // call from buildUi passes.
    delete m_linkNr;
    delete m_linkName;
    // The columns take the actions in m_links now, so they must be rebuilt whenever the links
    // change.
    m_linkNr = new LinkColumn(
        m_grid, QStringLiteral("Personalnummer"), [this](int row) { linkAbsences(row); }, m_links.absences);
    m_linkName = new LinkColumn(
        m_grid, QStringLiteral("Nachname"), [this](int row) { linkEmployee(row); }, m_links.employee);
}

void TPersonalliste::setLinks(const Links &links) {
    m_links = links;
    m_auswahl->setTemplatesAction(links.templates, links.openTemplates);
    // The links follow the rights of their actions.
    placeLinks();
}

void TPersonalliste::setDatabase(const QSqlDatabase &db) {
    m_db = db;
    // Only repoints the holders; the rows are read from the new connection on the next reload.
    m_ds->setDatabase(db);
    m_auswahl->setDatabase(db);
    m_bar->setDatabase(db);
}

QToolButton *TPersonalliste::letterButton(QChar letter) const {
    // 'a' maps to 0 like 'A'; a non-letter, or a letter past 'Z' such as 'Ä', falls outside and
    // gives null.
    const int i = letter.toUpper().unicode() - 'A';
    return i >= 0 && i < m_letters.size() ? m_letters.at(i) : nullptr;
}

bool TPersonalliste::reload() {
    // The typed cell must reach the row before the post, or its value is lost when the dataset
    // closes.
    commitEditor();
    if (m_ds->isEditing() && !m_ds->post())
        return false;
    // The wait cursor is restored on both paths; the error path restores it before the message
    // box.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    try {
        m_ds->close();
        // The query takes the box's state and today's date.
        Employee::StaffList::setQuery(*m_ds, m_alle->isChecked(), Clock::today());
        m_ds->open();
    } catch (const Db::Error &e) {
        ok = false;
        QApplication::restoreOverrideCursor();
        Msg::error(this, e.message());
        return false;
    }
    // The widths follow what the columns hold: a street is not cut beside empty columns.
    TGF::wwgridautosize(m_grid, 40 * m_grid->fontMetrics().averageCharWidth());
    QApplication::restoreOverrideCursor();
    // Moves the grid to the reopened dataset's current row.
    m_grid->syncToDataset();
    return ok;
}

void TPersonalliste::jumpToLetter(const QString &letter) {
    commitEditor();
    if (m_ds->isEditing() && !m_ds->post())
        return;
    // The grid is sorted first; names are then read in shown order through the proxy, so the row
    // found is a shown row.
    m_grid->setSortText(QStringLiteral("Nachname, Vorname"));
    QStringList names;
    const int n = m_grid->proxy()->rowCount();
    for (int i = 0; i < n; ++i)
        names << m_ds->rowValue(m_grid->sourceRow(i), QStringLiteral("Nachname")).toString();
    const int row = Employee::StaffList::letterRow(names, letter);
    // -1 means no surname matches and the current row stays.
    if (row >= 0)
        m_grid->moveToShownRow(row);
}

void TPersonalliste::applyReportSort() {
    const QString sort = Employee::StaffList::reportSort(m_bar->reportName(), m_grid->sortText());
    // Set only when it differs, so an unchanged sort is not applied again.
    if (sort != m_grid->sortText())
        m_grid->setSortText(sort);
}

bool TPersonalliste::postPending() {
    commitEditor();
    // True when nothing was being edited.
    return !m_ds->isEditing() || m_ds->post();
}

void TPersonalliste::commitEditor() {
    m_grid->commitEdit();
}

void TPersonalliste::linkAbsences(int sourceRow) {
    // Nothing happens while the action is disabled or no callback is set.
    if (!mayRun(m_links.absences) || !m_links.openAbsences)
        return;
    // The callback receives the number just stored in the session.
    session().setSuchpersonalnummer(m_ds->rowValue(sourceRow, QStringLiteral("Personalnummer")).toInt());
    m_links.openAbsences(session().suchpersonalnummer());
}

void TPersonalliste::linkEmployee(int sourceRow) {
    if (!mayRun(m_links.employee) || !m_links.openEmployee)
        return;
    session().setSuchpersonalnummer(m_ds->rowValue(sourceRow, QStringLiteral("Personalnummer")).toInt());
    m_links.openEmployee(session().suchpersonalnummer());
}

bool TPersonalliste::eventFilter(QObject *watched, QEvent *e) {
    // A cell being typed takes its own Enter (which reaches the grid too, before the cell
    // is closed); on the row, Enter stores a changed row and opens the record, as the
    // name's link does.
    if (watched == m_grid && e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier &&
            !m_grid->isEditorOpen() && m_grid->currentIndex().isValid()) {
            // The row is taken before posting; after the post the dataset's current row is
            // preferred, and the grid row is used only when it has none.
            const int row = m_grid->sourceRow(m_grid->currentIndex().row());
            if (postPending())
                linkEmployee(m_ds->currentRow() >= 0 ? m_ds->currentRow() : row);
            // Enter is consumed even when the post is refused, so the grid does not act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void TPersonalliste::newEmployee() {
    if (!mayRun(m_links.employee) || !m_links.newEmployee)
        return;
    // Zero as the search number goes with a new employee.
    session().setSuchpersonalnummer(0);
    m_links.newEmployee();
}

void TPersonalliste::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Read when the window is shown, not each time the window system maps it again (a
    // failure's message box would bring the next).
    if (!e->spontaneous())
        reload();
}

void TPersonalliste::closeEvent(QCloseEvent *e) {
    // A pending edit is saved; when the database refuses it, the user decides.
    commitEditor();
    if (m_ds->isEditing() && !m_ds->post()) {
        // No is the default; answering No keeps the window open with the edit, Yes drops it.
        if (!Msg::question(this, QStringLiteral("Änderungen verwerfen?"), QString(), QMessageBox::No)) {
            e->ignore();
            return;
        }
        m_ds->cancel();
    }
    // Each close that goes through saves the geometry and closes the rows; the next show opens
    // them again.
    TGF::saveGeometry(this);
    m_ds->close();
    QWidget::closeEvent(e);
}

