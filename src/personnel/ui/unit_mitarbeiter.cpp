/*
 * The employee window: one Dataset over "Personal" feeds the field pages through a FieldBinder on
 * a DatasetSource, and a second binder feeds the header with name and number. Each move to another
 * row runs afterScroll, which shows the fields again, reopens the contact log and the absence and
 * vacation queries for the stored number, sets up the document archive folder, loads the signature
 * picture and updates the buttons. Leaving an edited field calls fieldLeft, which can start a
 * postcode lookup, rebuild the address block, copy work-plan hours or fill in the country. There
 * is one window, made by instance(); it opens its data on show, and on close it saves and closes
 * its datasets. Reports bind the current dataset plus detail tables.
 */
#include "personnel/ui/unit_mitarbeiter.h"

#include "personnel/ui/dokumentlauf.h"

#include "base/clock.h"
#include "base/colors.h"
#include "base/session.h"
#include "base/paths.h"
#include "base/typed.h"
#include "base/ui/dateinput.h"
#include "base/values.h"
#include "base/ui/fieldbinder.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "personnel/serienbriefe.h"
#include "common/datasetreport.h"
#include "common/security.h"
#include "common/ui/berichte_ui.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "base/ui/listcombo.h"
#include "common/ui/richtextdialog.h"
#include "common/ui/securitydialogs.h"
#include "common/ui/unit_ergebnisschnellsuche.h"
#include "data/dataset.h"
#include "data/datasetsource.h"
#include "base/gf.h"
#include "data/dm2.h"
#include "data/schema_catalogue.h"
#include "personnel/archive.h"
#include "personnel/employee_dataset.h"
#include "personnel/employee_db.h"
#include "personnel/plz.h"
#include "personnel/signature.h"
#include "personnel/ui/stammlisten.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QShortcut>
#include <tuple>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QListView>
#include <QMimeData>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The one window shared by instance() and showEmployee. QPointer clears itself when the window is
// deleted, so the next instance() call makes a new one.
QPointer<TMitarbeiter> g_instance;

const QString kNr = QStringLiteral("Personalnummer");
const QLocale german(QLocale::German, QLocale::Germany);
// The suggestions in the editable kind-of-contact combo; because the combo is editable, other text
// can still be typed.
const QStringList kContactKinds{QStringLiteral("Anruf von Mitarbeiter"),
                                QStringLiteral("Anruf bei Mitarbeiter"),
                                QStringLiteral("Gespräch mit Mitarbeiter")};


// Text that Qt takes for rich text is parsed as HTML and reduced to its plain text, so "<b>Hi</b>"
// becomes "Hi". Any other text is returned unchanged.
QString plainOf(const QString &stored) {
    if (!Qt::mightBeRichText(stored))
        return stored;
    QTextDocument d;
    d.setHtml(stored);
    return d.toPlainText();
}

// Contact-log cells: day, times as hh:mm, kinds from a list, notes shown as plain text.
class ContactDelegate : public GridDelegate {
public:
    ContactDelegate(DatasetModel *model, QObject *parent) : GridDelegate(parent), m_model(model) {}
    QString displayText(const QVariant &value, const QLocale &locale) const override {
        // A date of 30 December 1899 marks a value that holds only a time, and it is shown as the
        // time. Any other date-time is shown as its date alone.
        if (value.metaType() == QMetaType::fromType<QDateTime>()) {
            const QDateTime dt = value.toDateTime();
            if (dt.date() == QDate(1899, 12, 30))
                return Typed::timeText(dt.time());
            return Typed::dateText(dt.date());
        }
        if (value.metaType() == QMetaType::fromType<QString>())
            return plainOf(value.toString()).replace(u'\n', u' ');
        return GridDelegate::displayText(value, locale);
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override {
        // The field name is lowercased, so the column names below match whatever their case in the
        // dataset.
        const QString f = m_model->fieldAt(index.column()).toLower();
        if (f == QLatin1String("kontaktart")) {
            auto *c = new QComboBox(parent);
            c->setEditable(true);
            c->addItems(kContactKinds);
            return c;
        }
        // A time not yet entered is a NULL the grid cannot tell from other columns.
        if (f == QLatin1String("gbeginn") || f == QLatin1String("gende"))
            return timeEditor(parent);
        return GridDelegate::createEditor(parent, option, index);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        // Only the kind-of-contact combo is handled here; the base delegate handles every other
        // editor.
        if (auto *c = qobject_cast<QComboBox *>(editor)) {
            c->setCurrentText(index.data(Qt::EditRole).toString());
        } else {
            GridDelegate::setEditorData(editor, index);
        }
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
        if (auto *c = qobject_cast<QComboBox *>(editor)) {
            // The combo writes its current text, whether picked from the list or typed freely.
            model->setData(index, c->currentText());
        } else {
            GridDelegate::setModelData(editor, model, index);
        }
    }

private:
    // Maps grid columns to dataset field names. It is not owned by the delegate.
    DatasetModel *m_model;
};
} // namespace

// ---------------------------------------------------------------------------------------

TMitarbeiter::TMitarbeiter(const QSqlDatabase &db, QWidget *parent) : QWidget(parent, Qt::Window), m_db(db) {
    setObjectName(QStringLiteral("Mitarbeiter"));
    setWindowTitle(QStringLiteral("Mitarbeiter"));
    setMinimumSize(950, 720);
    // Closing only hides the window and does not delete it, so g_instance stays valid and the same
    // window is shown again next time.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Rows are keyed by Personalnummer. The rules read the login name when they need it, through
    // the callable passed to them, not once here.
    m_personal = new Dataset(m_db, QStringLiteral("Personal"), this);
    m_personal->setObjectName(QStringLiteral("tablePersonal"));
    m_personal->setKeyColumns({kNr});
    Employee::installRules(*m_personal, [] { return session().anmeldename(); });
    connect(m_personal, &Dataset::afterScroll, this, &TMitarbeiter::afterScroll);
    connect(m_personal, &Dataset::stateChanged, this, &TMitarbeiter::updateButtons);
    connect(m_personal, &Dataset::errorOccurred, this, &TMitarbeiter::showError);
    // After each successful post the search list is read again, because names may have changed,
    // and the row is shown again.
    connect(m_personal, &Dataset::afterPost, this, [this] {
        refreshSearchList();
        afterScroll();
    });

    m_contacts = new Dataset(m_db, QStringLiteral("PEGespr"), this);
    m_contacts->setObjectName(QStringLiteral("tablePEGespr"));
    m_contacts->setKeyColumns({QStringLiteral("ID")});
    // Contact rules get the employee number through a callable, read at the moment it is needed.
    // currentNumber gives 0 when no row is current.
    Employee::installContactRules(*m_contacts, [this] { return currentNumber(); });
    connect(m_contacts, &Dataset::errorOccurred, this, &TMitarbeiter::showError);
    connect(m_contacts, &Dataset::stateChanged, this, &TMitarbeiter::updateButtons);
    connect(m_contacts, &Dataset::afterScroll, this, &TMitarbeiter::updateButtons);
    // The duration follows the times as they are typed, not only when the row is stored.
    connect(m_contacts->model(), &QAbstractItemModel::dataChanged, this, [this] {
        // Only a row being typed is recalculated. Browsing or reloading the log changes the model
        // without touching the duration.
        if (!m_contacts->isEditing())
            return;
        // The duration is worked out from a two-field copy of the row, so the calculation never
        // writes into the dataset itself.
        Employee::Row row{{QStringLiteral("GBeginn"), m_contacts->value(QStringLiteral("GBeginn"))},
                          {QStringLiteral("GEnde"), m_contacts->value(QStringLiteral("GEnde"))}};
        Employee::updateContactDuration(row);
        const QVariant d = Employee::field(row, QStringLiteral("GDauerStunden"));
        const QVariant shown = m_contacts->value(QStringLiteral("GDauerStunden"));
        // Adding 1.0 to both sides lets qFuzzyCompare compare values near zero, since a duration
        // of 0 against 0 becomes 1.0 against 1.0. The value is written only when it differs,
        // because the write changes the model again and would otherwise repeat.
        if (shown.isNull() || !qFuzzyCompare(1.0 + shown.toDouble(), 1.0 + d.toDouble()))
            m_contacts->setValue(QStringLiteral("GDauerStunden"), d);
    });

    // These two models are cleared on every row change and filled by refreshDetails only for a
    // stored employee.
    m_absences = new QueryModel(m_db.name(), this);
    m_absences->setObjectName(QStringLiteral("tableFehlzeiten"));
    m_rest = new QueryModel(m_db.name(), this);
    m_rest->setObjectName(QStringLiteral("tableResturlaubMA"));

    // A value typed into an empty list starts the first employee.
    m_source = std::make_unique<DatasetSource>(*m_personal, true);
    m_fields = new FieldBinder(m_source.get(), this);
    // When the binder reports that an edit finished, fieldLeft receives the column and whether its
    // value changed.
    connect(m_fields, &FieldBinder::edited, this, &TMitarbeiter::fieldLeft);

    auto *lay = new QVBoxLayout(this);
    buildHeader(lay);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    m_pages->addTab(buildStammdaten(), QStringLiteral("Stammdaten"));
    m_pages->addTab(buildVerwaltung(), QStringLiteral("Verwaltung"));
    m_pages->addTab(buildSondereinstellungen(), QStringLiteral("Sondereinstellungen"));
    m_pages->addTab(buildGespraeche(), QStringLiteral("Gespraeche"));
    m_pages->addTab(buildDokumentarchiv(), QStringLiteral("Dokumentarchiv"));
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int index) {
        // Index 4 is the fifth tab added, the document archive. The folder is set up again
        // whenever that tab is opened.
        if (index == 4)
            setupArchive();
    });
    lay->addWidget(m_pages, 1);

    // The datasets and query models are saved and released by the connection's owner;
    // after a reconnect the window shows its employee again.
    new ConnectionHooks(this, m_db.name(), {{}, {}, [this] {
                            // A reconnect while the window is hidden does nothing; the next
                            // showEvent loads the data.
                            if (!isVisible())
                                return;
                            // A dataset left closed by the reconnect is opened fully by load. An
                            // open one only needs the search list read again and the current row
                            // shown again.
                            if (!m_personal->isOpen()) {
                                load();
                                return;
                            }
                            refreshSearchList();
                            afterScroll();
                        }});

    // Creation, once: per-form set-up and the workstation's choice of document names.
    resize(1100, 760);
    // The translation runs after every widget above exists, so it reaches all of them.
    TGF::translation(this);
    // This check box is read from the workstation's settings once; closeEvent writes it back.
    m_checkdokuVN->setChecked(session().einstellungenini().dokuvn());
    updateButtons();
}

TMitarbeiter::~TMitarbeiter() {
    // The fields end their editing while the window goes: the binders go first.
    delete m_fields;
    // Both binders are deleted here, before Qt deletes the children, and the header binder goes
    // last.
    delete m_head;
}

TMitarbeiter *TMitarbeiter::instance() {
    if (!g_instance) {
        // Made without a parent, so it is a top-level window. Without DM2, a default QSqlDatabase
        // handle is passed.
        g_instance = new TMitarbeiter(DM2 ? DM2->ADOConnection1() : QSqlDatabase());
    }
    return g_instance;
}

TMitarbeiter *TMitarbeiter::showEmployee(int personalnummer) {
    // show() comes before locating: its show event runs load, and until the dataset is open
    // locatePersonalnummer returns false.
    TMitarbeiter *w = instance();
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    // A number of 0 or less only brings the window to the front, without moving to any row.
    if (personalnummer > 0)
        w->locatePersonalnummer(personalnummer);
    return w;
}

QAction *TMitarbeiter::action(const QString &objectName) const {
    // Actions are found by the object names given in buildHeader and buildGespraeche. Any other
    // name gives null, and callers check for that.
    return findChild<QAction *>(objectName);
}

QAction *TMitarbeiter::addAction(QToolBar *bar, const QString &name, const QString &text, const QString &hint,
                                 const std::function<void()> &run) {
    // Each action is registered under its object name so that action() and updateButtons can find
    // it. The tooltip carries the hint.
    QAction *a = bar->addAction(text);
    a->setObjectName(name);
    a->setToolTip(hint);
    // Every action first takes over the field being edited.
    connect(a, &QAction::triggered, this, [this, run] {
        // When takeOverEdit refuses, the field being typed could not be taken over and the action
        // does not run.
        if (TGF::takeOverEdit(this))
            run();
    });
    return a;
}

// ---------------------------------------------------------------------------------------
// Building

void TMitarbeiter::buildHeader(QVBoxLayout *lay) {
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);

    grid->addWidget(new QLabel(QStringLiteral("Mitarbeitersuche:"), panel), 0, 0);
    // The search combo shows the search query in a table popup. Column 0 holds the number and
    // column 1, the surname, is the text shown in the closed combo.
    m_search = new ListCombo(panel);
    m_search->setObjectName(QStringLiteral("wwDBLookupCombo1"));
    m_search->setMinimumWidth(260);
    m_searchModel = new QueryModel(m_db.name(), this);
    m_searchModel->setObjectName(QStringLiteral("querySucheP"));
    auto *view = new QTableView(m_search);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    m_search->setModel(m_searchModel);
    m_search->setView(view);
    m_search->setModelColumn(1);
    view->setMinimumWidth(560);
    // refreshSearchList is the combo's refill callback, so the list can be read again through the
    // combo itself.
    m_search->setRefill([this] { refreshSearchList(); });
    connect(m_search, &QComboBox::activated, this, [this](int row) {
        // The number comes from column 0 of the row chosen. An empty or non-numeric value gives 0,
        // which is ignored.
        const int nr = m_searchModel->data(m_searchModel->index(row, 0)).toInt();
        if (nr > 0)
            locatePersonalnummer(nr);
    });
    grid->addWidget(m_search, 0, 1);

    // Who the record is, shown by a binder of its own over the same row: the fields below
    // bind the same columns for typing.
    m_head = new FieldBinder(m_source.get(), this);
    int column = 2;
    for (const QString &key : {QStringLiteral("Nachname"), QStringLiteral("Vorname"), kNr}) {
        QWidget *w = m_head->add({.caption = key, .key = key, .kind = FieldBinder::Kind::Display,
                                  .name = QStringLiteral("DBText") + key},
                                 panel);
        // These are display-only and take no focus, so Tab runs through the editable fields below
        // them.
        w->setFocusPolicy(Qt::NoFocus);
        w->setMinimumWidth(120);
        // a number needs no more room than a name
        if (key == kNr)
            w->setMaximumWidth(w->sizeHint().width());
        grid->addWidget(w, 0, column++);
    }

    auto *bar = new QToolBar(panel);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    // runReport's second argument follows the tooltips: 0 opens the layout, 1 previews, 2 prints,
    // 3 shows a PDF and 4 prints with a copy.
    addAction(bar, QStringLiteral("btnSchliessen"), QStringLiteral("Schließen"),
              QStringLiteral("Fenster schliessen"), [this] { close(); });
    bar->addSeparator();
    const QString sheet = QStringLiteral("Personalbogen");
    addAction(bar, QStringLiteral("btnPBDesign"), QStringLiteral("Layout"),
              QStringLiteral("Drucklayout öffnen und bearbeiten"), [this, sheet] { runReport(sheet, 0); });
    addAction(bar, QStringLiteral("btnPBVorschau"), QStringLiteral("Vorschau"),
              QStringLiteral("Drucklayout in Vorschau öffnen"), [this, sheet] { runReport(sheet, 1); });
    addAction(bar, QStringLiteral("btnPBDruck"), QStringLiteral("Drucken"), QStringLiteral("Layout drucken"),
              [this, sheet] { runReport(sheet, 2); });
    addAction(bar, QStringLiteral("btnPBPdf"), QStringLiteral("PDF"),
              QStringLiteral("Layout per PDF anzeigen"), [this, sheet] { runReport(sheet, 3); });
    addAction(bar, QStringLiteral("btnPBKopie"), QStringLiteral("Kopie"),
              QStringLiteral("Layout Drucken mit Kopie"), [this, sheet] { runReport(sheet, 4); });
    bar->addSeparator();
    addAction(bar, QStringLiteral("btnNeuerMitarbeiter"), QStringLiteral("Neu"),
              QStringLiteral("Neuer Mitarbeiter"), [this] { appendEmployee(); });
    bar->addSeparator();
    addAction(bar, QStringLiteral("navFirst"), QStringLiteral("|<"), QStringLiteral("Erster Datensatz"),
              [this] { m_personal->first(); });
    addAction(bar, QStringLiteral("navPrior"), QStringLiteral("<"), QStringLiteral("Vorheriger Datensatz"),
              [this] { m_personal->prior(); });
    addAction(bar, QStringLiteral("navNext"), QStringLiteral(">"), QStringLiteral("Nächster Datensatz"),
              [this] { m_personal->next(); });
    addAction(bar, QStringLiteral("navLast"), QStringLiteral(">|"), QStringLiteral("Letzter Datensatz"),
              [this] { m_personal->last(); });
    addAction(bar, QStringLiteral("navDelete"), QStringLiteral("-"), QStringLiteral("Datensatz löschen"),
              [this] {
                  // The question defaults to No. The search list is read again only when the
                  // delete succeeded.
                  if (!Msg::question(this, QStringLiteral("Datensatz löschen?"), QString(), QMessageBox::No))
                      return;
                  if (Employee::removeInTransaction(*m_personal))
                      refreshSearchList();
              });
    addAction(bar, QStringLiteral("navPost"), QStringLiteral("✓"), QStringLiteral("Übernehmen"),
              [this] { m_personal->post(); });
    addAction(bar, QStringLiteral("navCancel"), QStringLiteral("✗"), QStringLiteral("Bearbeiten abbrechen"),
              [this] { m_personal->cancel(); });
    grid->addWidget(bar, 1, 0, 1, 4);
    // The keyboard; Esc (cancel, then close) is handled by the window.
    const QList<QPair<const char *, TGF::RecordKey>> keys{{"btnNeuerMitarbeiter", TGF::RecordKey::New},
                                                          {"navDelete", TGF::RecordKey::Delete},
                                                          {"btnPBDruck", TGF::RecordKey::Print}};
    // The keys for New, Delete and Print are fixed to the toolbar actions of the same name.
    for (const auto &k : keys)
        TGF::setRecordKeys(action(QLatin1String(k.first)), k.second);
    // The step keys also work while a row is typed (when the step buttons are off): the
    // row is stored as by ✓ first; a refusal keeps it, told once by the store.
    const QList<std::tuple<const char *, TGF::RecordKey, bool (Dataset::*)()>> steps{
        {"navFirst", TGF::RecordKey::First, &Dataset::first},
        {"navPrior", TGF::RecordKey::Prior, &Dataset::prior},
        {"navNext", TGF::RecordKey::Next, &Dataset::next},
        {"navLast", TGF::RecordKey::Last, &Dataset::last}};
    for (const auto &[name, key, go] : steps) {
        if (QAction *a = action(QLatin1String(name)))
            a->setToolTip(TGF::hintWithKeys(a->toolTip(), key));
        // The lambda below captures this plain copy of the member-function pointer.
        const auto step = go;
        for (const QKeySequence &seq : TGF::recordKeys(key))
            connect(new QShortcut(seq, this), &QShortcut::activated, this, [this, step] {
                // The step keys do nothing while the dataset is closed or the field being typed
                // cannot be taken over. If a pending post fails, the step is skipped and the row
                // stays.
                if (!m_personal->isOpen() || !TGF::takeOverEdit(this))
                    return;
                if (m_personal->isEditing() && !m_personal->post())
                    return;
                (m_personal->*step)();
            });
    }
    // Strg+S saves what is being edited where the focus is: a contact in the log, else the
    // employee (whose ✓ is off while only a contact is typed).
    if (QAction *a = action(QStringLiteral("navPost")))
        a->setToolTip(TGF::hintWithKeys(a->toolTip(), TGF::RecordKey::Save));
    for (const QKeySequence &seq : TGF::recordKeys(TGF::RecordKey::Save))
        connect(new QShortcut(seq, this), &QShortcut::activated, this, [this] {
            QWidget *f = focusWidget();
            // The contact log takes the post only when focus is on its page and a contact is being
            // typed.
            if (f && m_contactGrid && m_contactGrid->parentWidget()->isAncestorOf(f) && m_contacts->isEditing()) {
                m_contacts->post();
                return;
            }
            // Otherwise the post goes through the ✓ action, and only while that action is enabled,
            // so the key can never do more than the button.
            if (QAction *post = action(QStringLiteral("navPost")); post && post->isEnabled())
                post->trigger();
        });
    if (QAction *a = action(QStringLiteral("navCancel")))
        a->setToolTip(TGF::hintWithKeys(a->toolTip(), TGF::RecordKey::Cancel));

    auto *bar2 = new QToolBar(panel);
    bar2->setObjectName(QStringLiteral("ToolBar2"));
    const QString barcode = QStringLiteral("PersonalBarcode");
    addAction(bar2, QStringLiteral("btnBCDesign"), QStringLiteral("Barcode-Layout"),
              QStringLiteral("Drucklayout öffnen und bearbeiten"),
              [this, barcode] { runReport(barcode, 0); });
    addAction(bar2, QStringLiteral("btnBCVorschau"), QStringLiteral("Barcode-Vorschau"),
              QStringLiteral("Drucklayout in Vorschau öffnen"), [this, barcode] { runReport(barcode, 1); });
    addAction(bar2, QStringLiteral("btnBCDruck"), QStringLiteral("Barcode drucken"),
              QStringLiteral("Layout drucken"), [this, barcode] { runReport(barcode, 2); });
    // into the free column beside: the number above keeps its own width
    grid->addWidget(bar2, 1, 4, 1, 2, Qt::AlignLeft);
    // Only the last column takes extra width, so the number and the toolbars keep their size.
    grid->setColumnStretch(5, 1);
    lay->addWidget(panel);
}

QPushButton *TMitarbeiter::newListButton(const QString &objectName, const QString &list) {
    // "NEU" opens the named list window; openListWindow then refills the combo beside it.
    auto *b = new QPushButton(QStringLiteral("NEU"), this);
    b->setObjectName(objectName);
    b->setMaximumWidth(48);
    connect(b, &QPushButton::clicked, this, [this, list] { openListWindow(list); });
    return b;
}

namespace {
QFormLayout *formIn(QGroupBox *box) {
    // Fields take the spare width and rows never wrap, so every label stays beside its field.
    auto *f = new QFormLayout(box);
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    f->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return f;
}

QPushButton *button(QWidget *parent, const QString &text, const QString &objectName) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    return b;
}

// Puts a check box across the whole row of its form: its long caption would widen the
// field column of the group (and so the record) beyond the window.
void acrossRow(QFormLayout *form, QWidget *field) {
    // getWidgetPosition leaves row at -1 when the widget is not in the form, and then nothing is
    // moved.
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    if (!field || row < 0)
        return;
    // The row's layout items are taken out and deleted, and the field alone goes back in at the
    // same row, spanning both columns.
    const QFormLayout::TakeRowResult taken = form->takeRow(row);
    delete taken.labelItem;
    delete taken.fieldItem;
    form->insertRow(row, field);
}
} // namespace

QWidget *TMitarbeiter::buildStammdaten() {
    using K = FieldBinder::Kind;
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AdvStammdaten"));
    auto *outer = new QVBoxLayout(page);
    auto *scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    auto *grid = new QGridLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // fill(column) makes the callback that refills that column's combo from its table; it is used
    // as the field's fill.
    const auto fill = [this](const QString &column) { return [this, column] { fillList(column); }; };
    // A list filled afresh from its table when the user comes to it.
    const auto listed = [&fill](const QString &caption, const QString &column, FieldBinder::Kind kind,
                                QPushButton *newEntry = nullptr) {
        // Every listed field carries a fill for its own column and, optionally, a "NEU" button
        // beside it.
        return FieldBinder::Field{
            .caption = caption, .key = column, .kind = kind, .beside = newEntry, .fill = fill(column)};
    };
    const Typed::DateKind birth = Typed::DateKind::Birth; // two-digit years in the past

    // Person and address.
    auto *person = new QGroupBox(u"Person und Anschrift"_s, content);
    // The button is enabled only while a new row is being inserted; updateButtons sees to that.
    m_btnNumber = button(person, u"Pers.Nr.berechnen"_s, u"btnPersNrBerechnen"_s);
    m_btnNumber->setToolTip(u"Berechnet die nächste freie Personalnummer"_s);
    connect(m_btnNumber, &QPushButton::clicked, this, &TMitarbeiter::computeNumber);
    QList<FieldBinder::Field> fields{
        // A stored employee's number is moved with everything that refers to it.
        {.caption = u"Personalnummer:"_s, .key = kNr, .kind = K::Number, .beside = m_btnNumber,
         .write = [this](const QVariant &v) {
             // In a new row the typed number is simply set. For a stored row, changeNumber asks
             // first and moves the data, and true is returned even when the change is refused,
             // because changeNumber shows the old number again itself.
             if (m_personal->state() == Dataset::State::Insert)
                 return setValue(kNr, v);
             changeNumber(v);
             return true;
         }},
        {u"Schreibzeichen:"_s, u"Schreibzeichen"_s},
        {u"Nachname:"_s, u"Nachname"_s},
        {u"Vorname:"_s, u"Vorname"_s},
        {u"Adresszeile 2:"_s, u"Adresszeile2"_s},
        {u"Adresszeile 3:"_s, u"Adresszeile3"_s},
        {u"Straße:"_s, u"Strasse"_s},
        {u"PLZ:"_s, u"Postleitzahl"_s},
        {u"Ort:"_s, u"Ort"_s},
        listed(u"Länderkürzel:"_s, u"Laenderkuerzel"_s, K::Combo),
        {u"Land:"_s, u"Land"_s},
        {u"Länderkennzeichen in Adresse anzeigen"_s, u"Laenderkennzeichen"_s, K::Bool},
        {.caption = u"Geburtsdatum:"_s, .key = u"Geburtsdatum"_s, .kind = K::Date, .dateKind = birth},
        {.caption = u"Geburtstag im Kalender"_s, .key = u"GebKal"_s, .kind = K::Bool,
         .tip = u"Geburtstag im Kalender anzeigen"_s},
        listed(u"Geschlecht:"_s, u"Geschlecht"_s, K::Combo),
        listed(u"Familienstand:"_s, u"Familienstand"_s, K::List),
        {u"Steuer-ID:"_s, u"SteueridentifikationsNr"_s},
        // A count: no child less than none, and not more than a family has.
        {.caption = u"Zahl der Kinder:"_s, .key = u"Zahl_der_Kinder"_s, .kind = K::Number,
         .range = Typed::wholeRange(0, 99)}};
    // Five birth dates of children, Kind1 to Kind5, all read as past birth dates.
    for (int i = 1; i <= 5; ++i)
        fields.append({.caption = u"Kind %1 geboren:"_s.arg(i), .key = u"Kind%1"_s.arg(i), .kind = K::Date,
                       .dateKind = birth});
    fields += {listed(u"Adressanrede:"_s, u"Adressanrede"_s, K::Combo),
               {u"Briefanrede:"_s, u"Briefanrede1"_s},
               {u"Adresse:"_s, u"AdresseBild"_s, K::Block}};
    QFormLayout *personForm = formIn(person);
    m_fields->addRows(personForm, fields);
    // The long caption of this check box would make the form's field column wider than the window.
    acrossRow(personForm, fieldWidget(u"Laenderkennzeichen"_s));
    grid->addWidget(person, 0, 0, 2, 1);
    // The postcode's Enter key is handled in eventFilter.
    fieldWidget(u"Postleitzahl"_s)->installEventFilter(this);
    // A default text field gives a QLineEdit here, which the returnPressed connection needs.
    auto *ort = static_cast<QLineEdit *>(fieldWidget(u"Ort"_s));
    connect(ort, &QLineEdit::returnPressed, this, [this, ort] {
        // Enter in the town: a changed text is looked up, then the address is rebuilt.
        const bool changed = ort->text() != m_personal->value(u"Ort"_s).toString();
        if (changed && setValue(u"Ort"_s, ort->text()))
            postcodeLookup(u"Ort"_s);
        adressebilden();
        // The focus moves to the birth date here, which is why keyPressEvent leaves Enter in the
        // town alone.
        if (QWidget *w = fieldWidget(u"Geburtsdatum"_s))
            w->setFocus();
    });

    // Job.
    auto *job = new QGroupBox(u"Tätigkeit"_s, content);
    m_fields->addRows(
        formIn(job),
        {listed(u"Tätigkeit:"_s, u"Taetigkeit"_s, K::Combo),
         {.caption = u"Vorgesetzte(r):"_s, .key = u"PersonalnummerVG"_s, .kind = K::List, .byData = true,
          .fill = fill(u"PersonalnummerVG"_s)},
         listed(u"Abteilung:"_s, u"Abteilung"_s, K::List,
                newListButton(u"btnNeuAbteilung"_s, u"Abteilungen"_s)),
         listed(u"Arbeitsgruppe:"_s, u"Arbeitsgruppe"_s, K::Combo,
                newListButton(u"btnNeuArbeitsgruppe"_s, u"Arbeitsgruppen"_s)),
         listed(u"Betriebsstätte:"_s, u"Betriebsstaette"_s, K::Combo,
                newListButton(u"btnNeuBetriebsstaette"_s, u"Betriebsstaetten"_s)),
         {u"Telefon DW:"_s, u"TelefonDW"_s},
         {u"Unterzeichner:"_s, u"Unterzeichner"_s},
         {u"Benutzerkürzel:"_s, u"BenutzerkuerzelAccess"_s},
         {u"Passwort:"_s, u"Passwort"_s, K::Secret},
         {u"Urlaubsanspruch"_s, u"Urlaubsanspruch"_s, K::Bool},
         {u"Urlaubstage:"_s, u"UrlaubsanspruchTage"_s, K::Number, 2},
         {u"Farbe:"_s, u"Farbe"_s, K::Color},
         {u"Eintrittsdatum:"_s, u"Eintrittsdatum"_s, K::Date},
         {u"Austrittsdatum:"_s, u"Austrittsdatum"_s, K::Date},
         // Two lines: the longest caption of the group sets the width of its label column.
         {u"Betriebszugehörigkeit\n(Monate):"_s, u"Betriebszugehörigkeit"_s, K::Display},
         listed(u"Mitarbeiterkreis:"_s, u"Mitarbeiterkreis"_s, K::List),
         {u"aktiv"_s, u"aktiv"_s, K::Bool},
         {u"keine Gehaltsauswertung"_s, u"keine Auswertung Gehalt"_s, K::Bool},
         {u"Servicetechniker"_s, u"Servicetechniker"_s, K::Bool},
         {u"Zeitarbeiter"_s, u"Zeitarbeiter"_s, K::Bool},
         {u"Faktor Urlaubsgeld:"_s, u"FaktorUG"_s, K::Number, 2}});
    grid->addWidget(job, 0, 1);

    // Work plan, its hours of the days, and contact.
    auto *plan = new QGroupBox(u"Dienst- und Arbeitszeiten"_s, content);
    QFormLayout *f = formIn(plan);
    m_fields->addRows(f, {listed(u"Arbeitsplan:"_s, u"BezeichnungArbeitsplan"_s, K::List,
                                 newListButton(u"btnNeuArbeitsplan"_s, u"Arbeitsplan"_s))});
    auto *hours = new QWidget(plan);
    auto *hl = new QGridLayout(hours);
    hl->setContentsMargins(0, 0, 0, 0);
    const QStringList days{u"MO"_s, u"DI"_s, u"MI"_s, u"DO"_s, u"FR"_s, u"SA"_s, u"SO"_s};
    for (int i = 0; i < days.size(); ++i) {
        hl->addWidget(new QLabel(days.at(i), hours), 0, i);
        // Each day field gets its own column of the dataset, and a minimum width of 0 lets all
        // seven fit inside the group.
        QWidget *e = m_fields->add({days.at(i), days.at(i), K::Number, 2}, hours);
        e->setMinimumWidth(0);
        hl->addWidget(e, 1, i);
    }
    f->addRow(hours);
    auto *mail = button(plan, u"Email"_s, u"btnEmail"_s);
    auto *mailFirm = button(plan, u"Email Firma"_s, u"btnEmailFirma"_s);
    for (QPushButton *b : {mail, mailFirm}) {
        // Each button takes the address from its own column, the private address or the company
        // one.
        const QString column = b == mail ? u"Email"_s : u"EmailFirma"_s;
        connect(b, &QPushButton::clicked, this, [this, column] {
            // Only an address that makes a valid mailto URL is opened; anything else does nothing.
            if (const QUrl url = Employee::FormLetters::mailtoUrl(m_personal->value(column).toString()); url.isValid())
                Msg::openMail(this, url);
        });
    }
    m_fields->addRows(f, {{u"Telefon:"_s, u"Telefon"_s},
                          {u"Telefax:"_s, u"Telefax"_s},
                          {u"Mobil:"_s, u"MobilTelefon"_s},
                          {.caption = u"Email:"_s, .key = u"Email"_s, .beside = mail},
                          {.caption = u"Email Firma:"_s, .key = u"EmailFirma"_s, .beside = mailFirm},
                          {u"Mobil Firma:"_s, u"MobilTelefonFirma"_s}});
    grid->addWidget(plan, 1, 1);

    // Pay.
    auto *pay = new QGroupBox(u"Stundensätze/Gehaltsdaten"_s, content);
    m_fields->addRows(formIn(pay), {{u"Stundenlohn:"_s, u"Stundenlohn"_s, K::Number, 2},
                                    {u"kalk. Stundenlohn:"_s, u"StundensatzIntern"_s, K::Number, 2},
                                    {u"Grundgehalt:"_s, u"Grundvergütung"_s, K::Number, 2},
                                    {u"Vorschuß Abzug:"_s, u"Vorschuß_Abzug"_s, K::Number, 2},
                                    {u"Vorschuß Auszahlung:"_s, u"Vorschuß_Auszahlung"_s, K::Number, 2},
                                    {u"Pensionskasse:"_s, u"Pensionskasse"_s, K::Number, 2},
                                    {u"Pensionskasse AG:"_s, u"PensionskasseAG"_s, K::Number, 2},
                                    {u"VL:"_s, u"VL"_s, K::Number, 2},
                                    {u"Sachbezüge:"_s, u"Sachbezüge"_s, K::Number, 2},
                                    {u"Weihnachtsgeld:"_s, u"Weihnachtsgeld"_s, K::Number, 2},
                                    {u"Arbeitskleidung:"_s, u"Arbeitskleidung"_s, K::Number, 2},
                                    {u"Gratifikation:"_s, u"Gratifikation"_s, K::Number, 2},
                                    {u"Monatsgrundentgelt:"_s, u"Monatsgrundentgelt"_s, K::Display, 2},
                                    {u"Stundensatz (extern):"_s, u"Stundensatz"_s, K::Number, 2},
                                    {u"Kilometersatz:"_s, u"kmSatz"_s, K::Number, 2},
                                    {u"Limit Bestellungen:"_s, u"LimitBestellung"_s, K::Number, 2},
                                    {u"Urlaubsgeld (MK2):"_s, u"UrlaubsgeldMK2"_s, K::Number, 2}});
    grid->addWidget(pay, 0, 2);

    auto *notes = new QGroupBox(u"Bemerkungen"_s, content);
    m_fields->addRows(formIn(notes),
                      {{.key = u"Bemerkungen"_s, .kind = K::Rich, .tip = u"Doppelklick öffnet den Editor"_s,
                        .open = [this] { editRich(u"Bemerkungen"_s, u"Bemerkungen"_s); }}});
    grid->addWidget(notes, 1, 2);
    // Width beyond the groups' needs goes to all three columns alike.
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    return page;
}

QWidget *TMitarbeiter::buildVerwaltung() {
    using K = FieldBinder::Kind;
    auto *page = new QWidget;
    page->setObjectName(u"Advverwaltung"_s);
    auto *lay = new QHBoxLayout(page);
    auto *login = new QGroupBox(u"Benutzerverwaltung"_s, page);
    QFormLayout *f = formIn(login);
    m_fields->addRows(f, {{u"Benutzername:"_s, u"LoginName"_s}});
    f->addRow(QString(), new QLabel(u"(eindeutiges Suchkriterium, darf nicht doppelt sein)"_s, login));
    // A typed password never reaches the column as typed: setLoginPassword checks it and stores
    // its hash.
    m_fields->addRows(f, {{.caption = u"Passwort:"_s, .key = u"Password"_s, .kind = K::Password,
                           .tip = u"Ein hier eingegebenes Passwort wird verschlüsselt gespeichert."_s,
                           .write = [this](const QVariant &v) { return setLoginPassword(v.toString()); }},
                          {u"Benutzer aktivieren"_s, u"Enabled"_s, K::Bool},
                          {u"erstellt am"_s, u"CreatedDate"_s, K::Display},
                          {u"letzter Zugriff"_s, u"LastAccess"_s, K::Display},
                          {u"Code RFID oder NFC"_s, u"RFID_NFCID"_s}});
    f->addRow(new QLabel(u"Die endgültige Aktivierung der Benutzerverwaltung\n"
                         "findet unter Administration/Programmoptionen statt !!!"_s,
                         login));
    f->addRow(new QLabel(u"Nach Änderungen starten Sie bitte das Programm neu."_s, login));
    // This is shown only to users without the account right; updateAccountFields switches it on
    // each row.
    m_accountHint = new QLabel(u"Benutzername, Passwort und Freigabe ändert nur, wer das Recht für die "
                               "Programm-Optionen hat. Ihr eigenes Passwort ändern Sie unter "
                               "Programm/Benutzerpasswort ändern."_s,
                               login);
    m_accountHint->setObjectName(u"lblKontoRecht"_s);
    m_accountHint->setWordWrap(true);
    m_accountHint->setVisible(false);
    f->addRow(m_accountHint);
    lay->addWidget(login, 1);

    auto *mail = new QGroupBox(u"Emaileinrichtung"_s, page);
    f = formIn(mail);
    m_fields->addRows(f, {{u"Absendername:"_s, u"EmailAbsenderName"_s},
                          {u"Absenderadresse:"_s, u"EmailAbsenderAdresse"_s},
                          {u"Organisation:"_s, u"EmailAbsenderOrganisation"_s},
                          {u"Benutzerkonto:"_s, u"EmailBenutzerKonto"_s},
                          {u"Passwort:"_s, u"EmailBenutzerPasswort"_s, K::Secret},
                          {u"Posteingangsserver:"_s, u"EmailPosteingangsserver"_s},
                          {u"Pop Port (110)"_s, u"EmailPopPort"_s, K::Number}});
    auto *copy = button(mail, u"Emaildaten von oben kopieren"_s, u"btnEmaildatenKopieren"_s);
    connect(copy, &QPushButton::clicked, this, &TMitarbeiter::copyMailData);
    f->addRow(copy);
    m_fields->addRows(f, {{u"Postausgangsserver:"_s, u"EmaiPostausgangsserver"_s},
                          {u"Benutzerkonto SMTP:"_s, u"EmailBenutzerKontoSMTP"_s},
                          {u"Passwort SMTP:"_s, u"EmailBenutzerPasswortSMTP"_s, K::Secret},
                          {u"SMTP Port (25)"_s, u"EmailSMTPPort"_s, K::Number},
                          {u"Authentifizierung"_s, u"EmailAuthent"_s, K::Bool},
                          {u"Mailempfang aktiviert"_s, u"beiEmailEmpfangmiteinbeziehen"_s, K::Bool},
                          {u"Kopie auf dem Server lassen"_s, u"EmailkopieServer"_s, K::Bool},
                          {u"Lesebestätigung"_s, u"Emailbestaetigung"_s, K::Bool},
                          {u"Mailversand aktiviert"_s, u"EmailPostausgangAktiv"_s, K::Bool}});
    lay->addWidget(mail, 1);
    return page;
}

QWidget *TMitarbeiter::buildSondereinstellungen() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AdvSondereinstellungen"));
    auto *lay = new QVBoxLayout(page);
    auto *box = new QGroupBox(QStringLiteral("Unterschrift Mitarbeiter (Bild)"), page);
    auto *bl = new QHBoxLayout(box);
    // showSignature scales the stored picture to this label, or clears it.
    m_signature = new QLabel(box);
    m_signature->setObjectName(QStringLiteral("UnterschriftMA"));
    m_signature->setMinimumSize(300, 120);
    m_signature->setFrameShape(QFrame::StyledPanel);
    m_signature->setAlignment(Qt::AlignCenter);
    bl->addWidget(m_signature, 1);
    auto *buttons = new QVBoxLayout;
    auto *load = new QPushButton(QStringLiteral("Laden Sie die Bitmap ins System"), box);
    load->setObjectName(QStringLiteral("btnUnterschriftLaden"));
    load->setToolTip(QStringLiteral("Laden Sie die Bitmap ins System"));
    connect(load, &QPushButton::clicked, this, &TMitarbeiter::loadSignature);
    auto *clear = new QPushButton(QStringLiteral("löschen"), box);
    clear->setObjectName(QStringLiteral("btnUnterschriftLoeschen"));
    connect(clear, &QPushButton::clicked, this, &TMitarbeiter::clearSignature);
    buttons->addWidget(load);
    buttons->addWidget(clear);
    buttons->addStretch();
    bl->addLayout(buttons);
    lay->addWidget(box);

    auto *greet = new QGroupBox(QStringLiteral("Gruss inkl. Nennung Name Mitarbeiter"), page);
    m_fields->addRows(formIn(greet),
                      {{.key = u"GrussMA"_s, .kind = FieldBinder::Kind::Rich,
                        .tip = u"Doppelklick öffnet den Editor"_s, .open = [this] {
                            editRich(u"GrussMA"_s, u"Gruss inkl. Nennung Name Mitarbeiter"_s);
                        }}});
    lay->addWidget(greet);
    lay->addWidget(new QLabel(
        QStringLiteral("Diese Sondereinstellungen sind für die Verwendung in unserem Produkt VelmoPluvex"),
        page));
    lay->addStretch();
    return page;
}

QWidget *TMitarbeiter::buildGespraeche() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AdvGespraeche"));
    auto *lay = new QVBoxLayout(page);
    m_contactBar = new QToolBar(page);
    m_contactBar->setObjectName(QStringLiteral("ToolBarGespraeche"));
    addAction(m_contactBar, QStringLiteral("gesprFirst"), QStringLiteral("|<"),
              QStringLiteral("Erster Datensatz"), [this] { m_contacts->first(); });
    addAction(m_contactBar, QStringLiteral("gesprPrior"), QStringLiteral("<"),
              QStringLiteral("Vorheriger Datensatz"), [this] { m_contacts->prior(); });
    addAction(m_contactBar, QStringLiteral("gesprNext"), QStringLiteral(">"),
              QStringLiteral("Nächster Datensatz"), [this] { m_contacts->next(); });
    addAction(m_contactBar, QStringLiteral("gesprLast"), QStringLiteral(">|"),
              QStringLiteral("Letzter Datensatz"), [this] { m_contacts->last(); });
    addAction(m_contactBar, QStringLiteral("gesprInsert"), QStringLiteral("+"),
              QStringLiteral("Datensatz einfügen"), [this] {
                  if (m_contacts->isOpen())
                      m_contacts->append();
              });
    addAction(m_contactBar, QStringLiteral("gesprDelete"), QStringLiteral("-"),
              QStringLiteral("Datensatz löschen"), [this] {
                  if (Msg::question(this, QStringLiteral("Datensatz löschen?"), QString(), QMessageBox::No))
                      m_contacts->remove();
              });
    addAction(m_contactBar, QStringLiteral("gesprPost"), QStringLiteral("✓"), QStringLiteral("Übernehmen"),
              [this] { m_contacts->post(); });
    addAction(m_contactBar, QStringLiteral("gesprCancel"), QStringLiteral("✗"),
              QStringLiteral("Bearbeiten abbrechen"), [this] { m_contacts->cancel(); });
    lay->addWidget(m_contactBar);

    // Title clicks sort the log (the dataset follows, so its buttons walk the rows as
    // shown); the layout is kept in gridinidatei under "MitarbeiterwwDBGrid1".
    m_contactGrid = new DBGrid(page, QStringLiteral("wwDBGrid1"));
    m_contactGrid->bindDataset(m_contacts);
    // The delegate asks the contact model which field a column holds, so it finds the right editor
    // even after the columns are moved.
    m_contactGrid->setItemDelegate(new ContactDelegate(m_contacts->model(), m_contactGrid));
    m_contactGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_contactGrid->horizontalHeader()->setStretchLastSection(false);
    m_contactGrid->setWordWrap(true);
    // Keys are not typed; the rich-text note is edited in its own dialog only.
    for (const QString &f : {QStringLiteral("ID"), kNr, QStringLiteral("Notiz")})
        m_contactGrid->proxy()->setReadOnly(f, true);
    connect(m_contactGrid, &QTableView::doubleClicked, this, [this](const QModelIndex &idx) {
        // Only the note column reacts to a double click; the other cells edit in place.
        if (m_contacts->model()->fieldAt(idx.column()).compare(QLatin1String("Notiz"), Qt::CaseInsensitive) !=
            0)
            return;
        // The note of the row clicked, whatever the sort.
        const int row = m_contactGrid->sourceRow(idx.row());
        if (row >= 0 && row != m_contacts->currentRow() && !m_contacts->setCurrentRow(row))
            return;
        editContactNote();
    });
    lay->addWidget(m_contactGrid, 1);
    return page;
}

QWidget *TMitarbeiter::buildDokumentarchiv() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("AdvDokumentarchiv"));
    auto *lay = new QVBoxLayout(page);
    m_archiveNote =
        new QLabel(QStringLiteral("Bitte zuerst den Mitarbeiter mit Personalnummer speichern"), page);
    m_archiveNote->setObjectName(QStringLiteral("lblArchivHinweis"));
    m_archiveNote->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    m_archiveNote->hide();
    lay->addWidget(m_archiveNote);

    m_archivePanel = new QWidget(page);
    auto *pl = new QVBoxLayout(m_archivePanel);
    pl->setContentsMargins(0, 0, 0, 0);
    auto *top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Vorlage wählen:"), m_archivePanel), 0, 0);
    auto *templ = new QComboBox(m_archivePanel);
    templ->setObjectName(QStringLiteral("wwDBLookupCombo2"));
    templ->setMinimumContentsLength(24);
    // The registered names are read again whenever the list is opened.
    templ->installEventFilter(this);
    // This property tells eventFilter which combo to refill on focus.
    templ->setProperty("velmoTemplates", true);
    top->addWidget(templ, 0, 1);
    auto *create = new QPushButton(QStringLiteral("neues Dokument erstellen"), m_archivePanel);
    create->setObjectName(QStringLiteral("btnNeuesDokument"));
    // The scan window may outlive the record: it asks for the folder through a guard.
    const auto akte = [this] {
        // Each click builds a fresh Akte, so it holds the employee and the dataset as they are at
        // that moment.
        const QPointer<TMitarbeiter> self(this);
        return DocumentRun::Akte{this, m_personal, [this] { adressebilden(); },
                                  [self] { return self ? self->archiveFolder() : QString(); }};
    };
    connect(create, &QPushButton::clicked, this, [this, akte] { DocumentRun::neuesDokument(akte(), m_db); });
    top->addWidget(create, 0, 2);
    auto *templates = new QPushButton(QStringLiteral("Dokumentvorlagen einstellen"), m_archivePanel);
    templates->setObjectName(QStringLiteral("btnDokumentvorlagen"));
    connect(templates, &QPushButton::clicked, this, [this] { DocumentRun::vorlagenEinstellen(this, m_db); });
    top->addWidget(templates, 0, 3);
    m_checkdokuVN =
        new QCheckBox(QStringLiteral("zusätzl. Dokumentenname vor Dateinamen stellen"), m_archivePanel);
    m_checkdokuVN->setObjectName(QStringLiteral("checkdokuVN"));
    top->addWidget(m_checkdokuVN, 1, 1, 1, 2);
    auto *scan = new QPushButton(QStringLiteral("Dokument einscannen"), m_archivePanel);
    scan->setObjectName(QStringLiteral("btnScannen"));
    connect(scan, &QPushButton::clicked, this, [this, akte] { DocumentRun::scannen(akte(), m_db); });
    top->addWidget(scan, 1, 3);
    top->addWidget(new QLabel(QStringLiteral("Dateiablage:"), m_archivePanel), 2, 0);
    m_edtarchiv = new QLineEdit(m_archivePanel);
    m_edtarchiv->setObjectName(QStringLiteral("edtarchiv"));
    m_edtarchiv->setReadOnly(true);
    top->addWidget(m_edtarchiv, 2, 1);
    auto *explorer = new QPushButton(QStringLiteral("Explorer öffnen"), m_archivePanel);
    explorer->setObjectName(QStringLiteral("btnExplorer"));
    connect(explorer, &QPushButton::clicked, this, &TMitarbeiter::openArchive);
    top->addWidget(explorer, 2, 2);
    auto *add = new QPushButton(QStringLiteral("eine Datei dem Dokumentarchiv hinzufügen"), m_archivePanel);
    add->setObjectName(QStringLiteral("btnDateiHinzufuegen"));
    connect(add, &QPushButton::clicked, this, &TMitarbeiter::addArchiveFile);
    top->addWidget(add, 2, 3);
    top->setColumnStretch(1, 1);
    pl->addLayout(top);

    m_archiveModel = new QFileSystemModel(this);
    // Hidden and system files are listed too; "." and ".." are left out.
    m_archiveModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    m_archiveModel->sort(0);
    // Tiles of the folder's files; files dropped on it are copied in.
    m_archiveView = new QListView(m_archivePanel);
    m_archiveView->setObjectName(QStringLiteral("ShellListView1"));
    m_archiveView->setViewMode(QListView::IconMode);
    m_archiveView->setResizeMode(QListView::Adjust);
    m_archiveView->setMovement(QListView::Static);
    m_archiveView->setWordWrap(true);
    m_archiveView->setGridSize(QSize(150, 80));
    m_archiveView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_archiveView->setModel(m_archiveModel);
    m_archiveView->setAcceptDrops(true);
    m_archiveView->viewport()->setAcceptDrops(true);
    // The viewport's filter takes the drag and drop events, as eventFilter shows.
    m_archiveView->viewport()->installEventFilter(this);
    connect(m_archiveView, &QListView::doubleClicked, this, [this](const QModelIndex &idx) {
        // Folders are not opened; any other entry opens with its file's default handler.
        if (!m_archiveModel->isDir(idx))
            Msg::openFile(this, m_archiveModel->filePath(idx));
    });
    pl->addWidget(m_archiveView, 1);
    lay->addWidget(m_archivePanel, 1);
    return page;
}

// ---------------------------------------------------------------------------------------
// Data

void TMitarbeiter::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The contact grid's saved layout is loaded on every show, and load() returns at once when the
    // data is already open.
    m_contactGrid->loadLayout();
    load();
}

void TMitarbeiter::load() {
    // Only a closed dataset is opened, which happens on the first show and after each close.
    if (m_personal->isOpen())
        return;
    try {
        // The archive root is made one level deep; its parent, the file storage, must exist.
        if (!session().personalarchivpfad().isEmpty())
            Paths::makeStorageDir(session().personalarchivpfad(), false);
        // Placeholders and house-number migration run before the dataset opens, each time it is
        // opened. An error in any step skips the remaining steps in the try block and is shown.
        Employee::ensurePlaceholders(m_db);
        Employee::migrateHouseNumbers(m_db, Clock::now(), session().anmeldename());
        m_personal->open();
        // The rows are sorted by number, and the first is made current.
        m_personal->setSort(kNr);
        m_personal->first();
    } catch (const Db::Error &err) {
        showError(err.message());
    }
    // These run even after a failed open, so the search list and templates are refreshed and the
    // closed state shows in the buttons.
    refreshSearchList();
    if (auto *templ = findChild<QComboBox *>(QStringLiteral("wwDBLookupCombo2")))
        DocumentRun::vorlagenFuellen(templ, m_db);
    afterScroll();
}

bool TMitarbeiter::savePending() {
    // Both stores are tried: post() comes first in "post() && ok", so the employee is posted even
    // after the contact failed. The result is false if either fails.
    bool ok = true;
    if (m_contacts->isEditing())
        ok = m_contacts->post();
    if (m_personal->isEditing())
        ok = m_personal->post() && ok;
    return ok;
}

void TMitarbeiter::closeEvent(QCloseEvent *e) {
    // A pending edit is stored; a store that fails keeps the window open with the row.
    if (!savePending()) {
        e->ignore();
        return;
    }
    // These are saved only after a successful save, when the window really closes.
    session().einstellungenini().setDokuvn(m_checkdokuVN->isChecked());
    TGF::saveGeometry(this);
    m_contactGrid->saveLayout();
    // Closing the datasets makes the next show's load() open and read them again.
    m_contacts->close();
    m_personal->close();
    QWidget::closeEvent(e);
}

void TMitarbeiter::keyPressEvent(QKeyEvent *e) {
    // Esc drops the edit in progress; with none it closes the window.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // cancelEdit returns false when nothing was being edited, so a second Esc closes the
        // window.
        if (!cancelEdit())
            close();
        return;
    }
    // Enter works like Tab, except in grids and lists, rich-text editors and the town field, which
    // has its own Enter handling. Shift+Enter is passed on.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ShiftModifier)) {
        QWidget *f = focusWidget();
        if (f && !qobject_cast<QAbstractItemView *>(f) && !qobject_cast<QTextEdit *>(f) &&
            f != fieldWidget(QStringLiteral("Ort"))) {
            focusNextChild();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

bool TMitarbeiter::eventFilter(QObject *obj, QEvent *ev) {
    if (ev->type() == QEvent::KeyPress && obj == fieldWidget(QStringLiteral("Postleitzahl"))) {
        // Enter leaves the postcode, which moves on to the birth date itself: the key goes
        // no further, or the focus would move twice.
        auto *k = static_cast<QKeyEvent *>(ev);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !(k->modifiers() & Qt::ShiftModifier)) {
            // editingFinished is emitted by hand, so everything that reacts to leaving the field
            // runs now.
            emit static_cast<QLineEdit *>(obj)->editingFinished();
            return true;
        }
    }
    if (ev->type() == QEvent::FocusIn) {
        // Not when the list's own popup hands the focus back: the choice is being made.
        if (obj->property("velmoTemplates").toBool() &&
            static_cast<QFocusEvent *>(ev)->reason() != Qt::PopupFocusReason)
            DocumentRun::vorlagenFuellen(static_cast<QComboBox *>(obj), m_db);
    } else if (m_archiveView && obj == m_archiveView->viewport() &&
               (ev->type() == QEvent::DragEnter || ev->type() == QEvent::DragMove ||
                ev->type() == QEvent::Drop)) {
        auto *drop = static_cast<QDropEvent *>(ev);
        // A drop with no archive folder, or without URLs, is refused. In all three event types the
        // event is consumed, so the list view never handles it itself.
        if (m_dokumentpfad.isEmpty() || !drop->mimeData()->hasUrls()) {
            drop->ignore();
            return true;
        }
        // A drop is always a copy: the files are copied in and the originals stay.
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (ev->type() == QEvent::Drop)
            dropIntoArchive(drop->mimeData()->urls());
        return true;
    }
    return QWidget::eventFilter(obj, ev);
}

int TMitarbeiter::currentNumber() const {
    // 0 stands for no employee: the dataset is closed, no row is current, or the value is not a
    // number.
    if (!m_personal->isOpen() || m_personal->currentRow() < 0)
        return 0;
    return m_personal->value(kNr).toInt();
}

bool TMitarbeiter::locatePersonalnummer(int personalnummer) {
    if (!m_personal->isOpen())
        return false;
    // Returns false while the dataset is closed; otherwise whatever the dataset's search by key
    // returns.
    return m_personal->locate(kNr, personalnummer);
}

void TMitarbeiter::appendEmployee() {
    // A closed dataset, or a refused append, leaves the page as it is. Otherwise the master-data
    // tab opens with the focus on the number.
    if (!m_personal->isOpen() || !m_personal->append())
        return;
    m_pages->setCurrentIndex(0);
    if (QWidget *w = fieldWidget(kNr))
        w->setFocus();
}

QString TMitarbeiter::archiveFolder() const {
    // The folder shown on the archive page, set by setupArchive and empty whenever the archive
    // cannot be used.
    return m_edtarchiv->text();
}

void TMitarbeiter::showError(const QString &message) {
    // An empty message shows nothing.
    if (!message.isEmpty())
        Msg::error(this, message);
}

bool TMitarbeiter::beginEdit() {
    // There must be a current row. A row already being edited counts as success, without starting
    // the edit again.
    if (!m_personal->isOpen() || m_personal->currentRow() < 0)
        return false;
    return m_personal->isEditing() || m_personal->edit();
}

bool TMitarbeiter::cancelEdit() {
    // Returns true when anything was being edited. The contact is cancelled first, then the
    // employee, whose fields are shown again with their stored values.
    if (!m_personal->isEditing() && !m_contacts->isEditing())
        return false;
    if (m_contacts->isEditing())
        m_contacts->cancel();
    if (m_personal->isEditing()) {
        m_personal->cancel();
        afterScroll();
    }
    return true;
}

bool TMitarbeiter::setValue(const QString &column, const QVariant &value) {
    // A refusal is shown by the dataset's error signal.
    return m_source->setValue(column, value);
}

QWidget *TMitarbeiter::fieldWidget(const QString &column) const {
    return m_fields->widget(column);
}

void TMitarbeiter::afterScroll() {
    // The order matters: fields first, then the details for the current number, the archive, the
    // signature, and finally the buttons, which depend on the datasets' new state.
    showRow();
    refreshDetails();
    // A new, unstored row leaves the archive alone unless the archive tab is the one showing.
    if (m_pages->currentIndex() == 4 || m_personal->state() != Dataset::State::Insert)
        setupArchive();
    showSignature();
    updateButtons();
}

void TMitarbeiter::showRow() {
    m_fields->show();
    updateAccountFields();
    m_head->show();
}

void TMitarbeiter::fieldLeft(const QString &column, bool changed) {
    // Column names are compared case-insensitively.
    const auto is = [&column](const char *name) {
        return column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    if (is("Postleitzahl")) {
        // A changed, non-empty postcode is looked up; an emptied one is left alone.
        if (changed && m_personal->value(column).toString().isEmpty())
            return;
        // "PLZ" names the postcode search field, and postcodeLookup maps it to the "Postleitzahl"
        // column.
        if (changed)
            postcodeLookup(QStringLiteral("PLZ"));
        adressebilden();
        if (QWidget *w = fieldWidget(QStringLiteral("Geburtsdatum")))
            w->setFocus();
        return;
    }
    // A changed login name asks for a password when none is stored yet.
    if (is("LoginName") && changed)
        askLoginPassword();
    // The work plan's hours are copied every time the field is left, changed or not; the country
    // only when it changed.
    if (is("BezeichnungArbeitsplan"))
        workPlanChosen();
    else if (is("Laenderkuerzel") && changed)
        countryChosen();
    // Employee::rebuildsAddress decides which columns go into the address block.
    if (Employee::rebuildsAddress(column))
        adressebilden();
    // Name changes are shown again in the header as well.
    if (is("Nachname") || is("Vorname"))
        showRow();
}

void TMitarbeiter::updateAccountFields() {
    // Asked whenever a row is shown: the rule of the save path decides in the end.
    const bool allowed = Security::holdsAccountRight();
    for (const char *column : {"LoginName", "Password"})
        if (auto *e = qobject_cast<QLineEdit *>(fieldWidget(QLatin1String(column))))
            e->setReadOnly(!allowed);
    if (QWidget *enabled = fieldWidget(QStringLiteral("Enabled")))
        enabled->setEnabled(allowed);
    m_accountHint->setVisible(!allowed);
}

void TMitarbeiter::askLoginPassword() {
    // A password is asked for only when a login name exists and no password is stored yet.
    const QString login = m_personal->value(QStringLiteral("LoginName")).toString().trimmed();
    if (login.isEmpty() || !m_personal->value(QStringLiteral("Password")).toString().isEmpty())
        return;
    const QString typed = TPasswortSetzenDlg::ask(
        this, QStringLiteral("Der Benutzer \"%1\" braucht ein Passwort, um sich anmelden zu können.").arg(login));
    // An empty answer means the dialog was cancelled, and the column stays empty.
    if (typed.isEmpty())
        return; // the store asks again
    if (const QString problem = Security::passwordProblem(typed); !problem.isEmpty()) {
        Msg::error(this, problem);
        return;
    }
    // Only the hash is written. The placeholder then shows that a password is stored while the
    // field stays empty.
    const QString hashed = Security::hashPassword(typed);
    if (setValue(QStringLiteral("Password"), hashed))
        if (auto *e = qobject_cast<QLineEdit *>(fieldWidget(QStringLiteral("Password"))))
            e->setPlaceholderText(QStringLiteral("(gespeichert)"));
}

void TMitarbeiter::changeNumber(const QVariant &typed) {
    // Shows the stored number in the field again, taking back the text typed.
    const auto showNumber = [this] { m_fields->show(kNr); };
    const int from = currentNumber();
    bool ok = false;
    const int to = typed.toInt(&ok);
    // Non-numbers and numbers outside 1 to Employee::maxPersonalnummer are refused. For example
    // "0" or "abc" gives the error, and the old number comes back.
    if (!ok || to < 1 || to > Employee::maxPersonalnummer) {
        Msg::error(this, QStringLiteral("Die Personalnummer muss eine ganze Zahl von 1 bis %1 sein.")
                             .arg(Employee::maxPersonalnummer));
        showNumber();
        return;
    }
    // The same number, or a row with no stored number (0), needs no move. The field already shows
    // that number, so it is not shown again.
    if (to == from || from <= 0)
        return;
    if (!Msg::question(this,
                       QStringLiteral("Personalnummer %1 in %2 ändern? Alle Daten des Mitarbeiters "
                                      "(Fehlzeiten, Zeiten, Gespräche, Dokumentarchiv ...) werden mit umgestellt.")
                           .arg(from)
                           .arg(to),
                       QString(), QMessageBox::No)) {
        showNumber();
        return;
    }
    // Pending edits are stored first, so that the change moves a stored row.
    if (!savePending()) {
        showNumber();
        return;
    }
    // An empty return means success; any other text describes why the move failed and is shown.
    const QString problem = Employee::changePersonalnummer(m_db, from, to, session().personalarchivpfad());
    if (!problem.isEmpty()) {
        Msg::error(this, problem);
        showNumber();
        return;
    }
    try {
        // The dataset is read again so it holds the moved row, and the new number is then made
        // current.
        m_personal->refresh();
    } catch (const Db::Error &e) {
        showError(e.message());
    }
    locatePersonalnummer(to);
    refreshSearchList();
    afterScroll();
}

void TMitarbeiter::adressebilden() {
    // Needs an open dataset and a current row.
    if (!m_personal->isOpen() || m_personal->currentRow() < 0)
        return;
    Employee::Row row;
    // Every column of the current row goes into the copy, so updateAdresseBild sees all address
    // parts.
    for (const QString &c : m_personal->fieldNames())
        row.insert(c, m_personal->value(c));
    Employee::updateAdresseBild(row);
    // The same block leaves a row that is only browsed as it is: saving it would write a
    // row nobody changed (a new version, a change-log line).
    if (!m_personal->isEditing() &&
        Values::sameValue(Employee::field(row, QStringLiteral("AdresseBild")),
                          m_personal->value(QStringLiteral("AdresseBild"))))
        return;
    // An edit starts only when the block really changed or a row is already being edited. If the
    // edit cannot start, the old block stays.
    if (!beginEdit())
        return;
    m_personal->setValue(QStringLiteral("AdresseBild"), Employee::field(row, QStringLiteral("AdresseBild")));
    m_fields->show(QStringLiteral("AdresseBild"));
}

void TMitarbeiter::refreshDetails() {
    // A new, unstored row counts as not stored, so its details stay empty even after a number was
    // typed.
    const int nr = currentNumber();
    const bool stored = nr > 0 && m_personal->state() != Dataset::State::Insert;
    // A contact being typed is posted before the log is closed and opened again for the current
    // employee.
    if (m_contacts->isEditing())
        m_contacts->post();
    m_contacts->close();
    m_absences->clear();
    m_rest->clear();
    if (stored) {
        try {
            // The log is limited to the current number, passed as a bound parameter.
            m_contacts->setWhere(QStringLiteral("Personalnummer = ?"), {nr});
            m_contacts->setOrderBy(QStringLiteral("Datum, ID"));
            m_contacts->open();
            // The first list sets the order of the fields and the second gives their column
            // titles.
            m_contacts->model()->setColumns(
                {QStringLiteral("Datum"), QStringLiteral("GBeginn"), QStringLiteral("GEnde"),
                 QStringLiteral("Kontaktart"), QStringLiteral("Notiz"), QStringLiteral("GDauerStunden"),
                 QStringLiteral("ID"), kNr},
                {QStringLiteral("Datum"), QStringLiteral("Beginn"), QStringLiteral("Ende"),
                 QStringLiteral("Kontaktart"), QStringLiteral("Notiz"), QStringLiteral("DauerStd."),
                 QStringLiteral("ID"), kNr});
            m_contacts->model()->setDecimals(QStringLiteral("GDauerStunden"), 2);
            // The last row is the newest, by date and then by ID.
            m_contacts->last();
        } catch (const Db::Error &) {
            // When the log cannot be opened it stays closed, and updateButtons turns its buttons
            // off.
            m_contacts->close();
        }
        try {
            m_rest->setQuery(Employee::openStatement(m_db, Employee::remainingVacationStatement(nr)));
            m_absences->setQuery(Employee::openStatement(m_db, Employee::absencesStatement(nr)));
        } catch (const Db::Error &e) {
            // The tabs would stay empty without a word.
            showError(QStringLiteral("Fehlzeiten und Resturlaub konnten nicht gelesen werden: ") + e.message());
        }
    }
    updateButtons();
}

void TMitarbeiter::refreshSearchList() {
    try {
        // The statement gives six columns. The five titles name the first five, and the sixth is
        // hidden below.
        m_searchModel->setQuery(Employee::openStatement(m_db, Employee::searchListStatement()));
        const QStringList titles{QStringLiteral("Pers.Nr."), QStringLiteral("Nachname"),
                                 QStringLiteral("Vorname"), QStringLiteral("Schreibzeichen"),
                                 QStringLiteral("Email")};
        for (int i = 0; i < titles.size(); ++i)
            m_searchModel->setHeaderData(i, Qt::Horizontal, titles.at(i));
        if (auto *v = qobject_cast<QTableView *>(m_search->view())) {
            v->setColumnHidden(5, true);
            // Surname, first name, initials, number, e-mail.
            v->horizontalHeader()->moveSection(v->horizontalHeader()->visualIndex(0), 3);
        }
        // No entry is preselected, so the combo starts empty after each reload.
        m_search->setCurrentIndex(-1);
    } catch (const Db::Error &e) {
        showError(QStringLiteral("Die Mitarbeiterliste der Suche konnte nicht gelesen werden: ") + e.message());
    }
}

void TMitarbeiter::fillList(const QString &column) {
    // Only combo fields have lists; for any other widget nothing happens.
    auto *c = qobject_cast<QComboBox *>(fieldWidget(column));
    if (!c)
        return;
    const QString col = column.toLower();
    const QString current = c->currentText();
    // Signals are blocked while the items are replaced, so clearing and refilling does not report
    // an edit.
    QSignalBlocker block(c);
    try {
        if (col == QLatin1String("personalnummervg")) {
            // The supervisor list starts with an empty item whose data is 0. Each entry shows the
            // statement's first three columns as "%1 %2, %3", for example values 7, "A", "B" give
            // "7 A, B", and carries the first column as its data.
            const QVariant keep = c->currentData();
            c->clear();
            c->addItem(QString(), 0);
            QSqlQuery q = Employee::openStatement(m_db, Employee::supervisorStatement());
            while (q.next())
                c->addItem(QStringLiteral("%1 %2, %3")
                               .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString()),
                           q.value(0).toInt());
            // The chosen supervisor is chosen again by its data. If it is no longer in the list,
            // findData gives -1 and std::max falls back to the empty item.
            c->setCurrentIndex(std::max(0, c->findData(keep)));
            return;
        }
        QStringList items;
        if (col == QLatin1String("mitarbeiterkreis")) {
            // The employee group offers just "1" and "2".
            items = {QStringLiteral("1"), QStringLiteral("2")};
        } else if (col == QLatin1String("laenderkuerzel")) {
            for (const auto &p : Employee::countries(m_db))
                items << p.first;
        } else if (col == QLatin1String("taetigkeit")) {
            QSqlQuery q = Employee::openStatement(m_db, Employee::jobTitlesStatement());
            while (q.next())
                items << q.value(0).toString();
        } else if (col == QLatin1String("adressanrede")) {
            QSqlQuery q = Employee::openStatement(m_db, Employee::salutationsStatement());
            while (q.next())
                items << q.value(0).toString();
        } else {
            // Each remaining list reads one column of one table. For a column not found here the
            // combo is left as it was.
            static const QHash<QString, QPair<QString, QString>> lists{
                {QStringLiteral("betriebsstaette"),
                 {QStringLiteral("Betriebsstaetten"), QStringLiteral("Betriebsstaette")}},
                {QStringLiteral("abteilung"), {QStringLiteral("Abteilungen"), QStringLiteral("Abteilung")}},
                {QStringLiteral("arbeitsgruppe"),
                 {QStringLiteral("Arbeitsgruppen"), QStringLiteral("Arbeitsgruppe")}},
                {QStringLiteral("geschlecht"), {QStringLiteral("Geschlecht"), QStringLiteral("Geschlecht")}},
                {QStringLiteral("familienstand"),
                 {QStringLiteral("familienstand"), QStringLiteral("Familienstand")}},
                {QStringLiteral("bezeichnungarbeitsplan"),
                 {QStringLiteral("Arbeitsplan"), QStringLiteral("Bezeichnung")}}};
            const auto it = lists.constFind(col);
            if (it == lists.cend())
                return;
            items = Employee::listValues(m_db, it->first, it->second);
        }
        c->clear();
        c->addItems(items);
        // The current text is found case-insensitively. If the table no longer has it, it is added
        // as the last item so the stored value still shows: a stored "Lager" missing from the
        // table ends up last.
        int i = c->findText(current, Qt::MatchFixedString);
        if (i < 0 && !current.isEmpty()) {
            c->addItem(current);
            i = c->count() - 1;
        }
        c->setCurrentIndex(i);
        // An editable combo gets back the exact text it had, including its case.
        if (c->isEditable())
            c->setEditText(current);
    } catch (const Db::Error &e) {
        // Filled on each opening of the list: a message box here would pop up while typing.
        TGF::writelogentry(QStringLiteral("Auswahlliste %1 nicht gelesen: ").arg(column) + e.message());
    }
}

void TMitarbeiter::updateButtons() {
    // The record buttons of the employee (prefix "nav") and of the contact log ("gespr").
    const auto apply = [this](const QString &prefix, const Dataset *ds) {
        const RecordButtons b = ds->buttons();
        const bool open = ds->isOpen();
        const QList<QPair<const char *, bool>> states{
            {"First", b.first},   {"Prior", b.prior},   {"Next", b.next}, {"Last", b.last},
            {"Insert", b.insert}, {"Delete", b.remove}, {"Post", b.post}, {"Cancel", b.cancel}};
        // The action names are the prefix plus the button name, such as "navPost" or
        // "gesprInsert". A closed dataset turns all of its buttons off.
        for (const auto &st : states)
            if (QAction *a = action(prefix + QLatin1String(st.first)))
                a->setEnabled(open && st.second);
    };
    apply(QStringLiteral("nav"), m_personal);
    apply(QStringLiteral("gespr"), m_contacts);
    if (QAction *a = action(QStringLiteral("btnNeuerMitarbeiter")))
        a->setEnabled(m_personal->isOpen());
    const bool inserting = m_personal->state() == Dataset::State::Insert;
    // A number can be computed only for a new row, the same rule computeNumber itself checks.
    m_btnNumber->setEnabled(inserting);
}

// ---------------------------------------------------------------------------------------
// Actions

void TMitarbeiter::computeNumber() {
    if (m_personal->state() != Dataset::State::Insert)
        return;
    int n = 0;
    QString message;
    try {
        // A false return comes with a message, shown as a warning, and nothing is set.
        if (!Employee::proposePersonalnummer(m_db, &n, &message)) {
            Msg::warning(this, message);
            return;
        }
    } catch (const Db::Error &e) {
        showError(e.message());
        return;
    }
    // The proposed number goes through the normal setValue path and is shown in the field.
    setValue(kNr, n);
    m_fields->show(kNr);
}

void TMitarbeiter::postcodeLookup(const QString &field) {
    // "PLZ" searches by postcode; anything else searches by town.
    const QString column =
        field == QLatin1String("PLZ") ? QStringLiteral("Postleitzahl") : QStringLiteral("Ort");
    const QString value = m_personal->value(column).toString();
    if (value.isEmpty())
        return;
    // A search window that can only say "nothing found" is not opened: where postcodes come
    // from is said once, and the typed values stay.
    try {
        if (!Employee::PostCodes::lookupFinds(m_db, field, value)) {
            // std::exchange returns the old flag, so this note is shown only once while the window
            // exists.
            if (!std::exchange(m_noPostcodesTold, true))
                Msg::information(this, Employee::PostCodes::noPostcodesMessage());
            return;
        }
    } catch (const Db::Error &e) {
        showError(e.message());
        return;
    }
    // The user picks one entry from the postcode search, with the typed value as the search text.
    // std::nullopt means nothing was picked.
    const std::optional<QSqlRecord> chosen = TGF::SchnellsucheMulti(m_db, QStringLiteral("SuchePLZ"), {field}, value, true);
    if (!chosen)
        return; // nothing chosen: the typed values stay
    Employee::Row plz;
    const QSqlRecord &rec = *chosen;
    // The chosen record becomes a row by field name, and applyPostcode turns it into the employee
    // columns to set.
    for (int i = 0; i < rec.count(); ++i)
        plz.insert(rec.fieldName(i), rec.value(i));
    Employee::Row row;
    Employee::applyPostcode(row, plz);
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        setValue(it.key(), it.value());
    // All fields are shown again at once, because several columns may have changed.
    showRow();
}

void TMitarbeiter::showSignature() {
    const int nr = currentNumber();
    QByteArray bmp;
    // Only a stored employee has a signature. A read error is logged, not shown, because this runs
    // on every row change.
    if (nr > 0 && m_personal->state() != Dataset::State::Insert) {
        try {
            bmp = Employee::loadSignature(m_db, nr);
        } catch (const Db::Error &e) {
            TGF::writelogentry(QStringLiteral("Unterschrift nicht gelesen: ") + e.message());
        }
    }
    QPixmap pm;
    // Bytes that are not a loadable picture clear the label, the same as no picture. The picture
    // is scaled to the label's size at that moment, keeping its proportions.
    if (!bmp.isEmpty() && pm.loadFromData(bmp))
        m_signature->setPixmap(pm.scaled(m_signature->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        m_signature->clear();
}

void TMitarbeiter::loadSignature() {
    // beginEdit makes sure there is a current row before the file dialog opens.
    if (!beginEdit())
        return;
    const QString file =
        Msg::getOpenFileName(this, QStringLiteral("Unterschrift laden"), session().programmpfad(),
                             QStringLiteral("Bilder (*.bmp *.BMP *.jpg *.JPG *.jpeg *.JPEG);;"
                                            "Bitmaps (*.bmp *.BMP);;JPG (*.jpg *.JPG *.jpeg)"));
    if (file.isEmpty())
        return;
    QString message;
    const QByteArray bmp = Employee::signatureFromFile(file, &message);
    // An empty result means the file was not accepted, and the message tells why.
    if (bmp.isEmpty()) {
        Msg::error(this, message);
        return;
    }
    // The row is stored first so that the picture lands on a saved employee.
    if (!m_personal->post())
        return;
    try {
        Employee::storeSignature(m_db, currentNumber(), bmp);
    } catch (const Db::Error &e) {
        showError(e.message());
        return;
    }
    showSignature();
}

void TMitarbeiter::clearSignature() {
    // The row must be editable and must store, so the empty picture is written for a saved
    // employee's number.
    if (!beginEdit() || !m_personal->post())
        return;
    try {
        Employee::storeSignature(m_db, currentNumber(), QByteArray());
    } catch (const Db::Error &e) {
        showError(e.message());
    }
    showSignature();
}

void TMitarbeiter::editRich(const QString &column, const QString &title) {
    if (!m_personal->isOpen() || m_personal->currentRow() < 0)
        return;
    QString html = m_personal->value(column).toString();
    // The dialog works on a copy, and only an accepted result is written back and shown.
    if (!RichTextDialog::edit(this, title, &html))
        return;
    if (setValue(column, html))
        m_fields->show(column);
}

void TMitarbeiter::editContactNote() {
    // The note is set on the log's current row and stays pending until it is posted with ✓, Strg+S
    // or a row change.
    if (!m_contacts->isOpen() || m_contacts->currentRow() < 0)
        return;
    QString html = m_contacts->value(QStringLiteral("Notiz")).toString();
    if (RichTextDialog::edit(this, QStringLiteral("Notiz"), &html))
        m_contacts->setValue(QStringLiteral("Notiz"), html);
}

void TMitarbeiter::copyMailData() {
    if (!beginEdit())
        return;
    // Only the two incoming-mail fields are copied. copyMailAccount works out the SMTP account and
    // password from them.
    Employee::Row row{
        {QStringLiteral("EmailBenutzerKonto"), m_personal->value(QStringLiteral("EmailBenutzerKonto"))},
        {QStringLiteral("EmailBenutzerPasswort"),
         m_personal->value(QStringLiteral("EmailBenutzerPasswort"))}};
    Employee::copyMailAccount(row);
    setValue(QStringLiteral("EmailBenutzerKontoSMTP"),
             Employee::field(row, QStringLiteral("EmailBenutzerKontoSMTP")));
    setValue(QStringLiteral("EmailBenutzerPasswortSMTP"),
             Employee::field(row, QStringLiteral("EmailBenutzerPasswortSMTP")));
    showRow();
    // The focus moves on to the outgoing server, the next field to fill in by hand.
    if (QWidget *w = fieldWidget(QStringLiteral("EmaiPostausgangsserver")))
        w->setFocus();
}

bool TMitarbeiter::setLoginPassword(const QString &typed) {
    // Only the hash is stored; the field shows "(gespeichert)" afterwards.
    if (const QString problem = Security::passwordProblem(typed); !problem.isEmpty()) {
        Msg::error(this, problem);
        return false;
    }
    const QString hashed = Security::hashPassword(typed);
    // An empty hash counts as a failure and is never written.
    if (hashed.isEmpty()) {
        Msg::error(this, QStringLiteral("Das Passwort konnte nicht verschlüsselt werden."));
        return false;
    }
    return setValue(QStringLiteral("Password"), hashed);
}

void TMitarbeiter::workPlanChosen() {
    const QString name = m_personal->value(QStringLiteral("BezeichnungArbeitsplan")).toString();
    Employee::Row plan;
    // A plan that cannot be read, or is not found (an empty row), leaves the hours as they are.
    try {
        plan = Employee::loadWorkPlan(m_db, name);
    } catch (const Db::Error &) {
        return;
    }
    if (plan.isEmpty() || !beginEdit())
        return;
    Employee::Row row;
    // The plan's hours go into a new row, and each of its columns is set on the employee.
    Employee::copyWorkPlanHours(row, plan);
    for (auto it = row.constBegin(); it != row.constEnd(); ++it)
        setValue(it.key(), it.value());
    showRow();
}

void TMitarbeiter::countryChosen() {
    Employee::Row country;
    // When the country cannot be read, or its code is not found, the country name stays as it was.
    try {
        country = Employee::loadCountry(m_db, m_personal->value(QStringLiteral("Laenderkuerzel")).toString());
    } catch (const Db::Error &) {
        return;
    }
    if (country.isEmpty())
        return;
    setValue(QStringLiteral("Land"), Employee::field(country, QStringLiteral("Land")));
    m_fields->show(QStringLiteral("Land"));
}

void TMitarbeiter::openListWindow(const QString &list) {
    // Once the list window call returns, the matching employee combo is filled again so new
    // entries show at once.
    MasterLists::execListe(list, m_db, this);
    static const QHash<QString, QString> columns{
        {QStringLiteral("Betriebsstaetten"), QStringLiteral("Betriebsstaette")},
        {QStringLiteral("Abteilungen"), QStringLiteral("Abteilung")},
        {QStringLiteral("Arbeitsgruppen"), QStringLiteral("Arbeitsgruppe")},
        {QStringLiteral("Arbeitsplan"), QStringLiteral("BezeichnungArbeitsplan")}};
    fillList(columns.value(list));
}

void TMitarbeiter::setupArchive() {
    const int nr = currentNumber();
    // Only a stored employee has an archive folder; a new row or number 0 gets the "save first"
    // note.
    const bool stored = nr > 0 && m_personal->state() != Dataset::State::Insert;
    bool usable = stored;
    if (stored) {
        // The archive root lives on the file storage; when it cannot be reached the
        // page is switched off and the user is told once.
        const bool rootOk = !session().personalarchivpfad().isEmpty() &&
                            Paths::makeStorageDir(session().personalarchivpfad(), false);
        if (!rootOk) {
            usable = false;
            // The warning is given once per window, and only while it is visible, so a hidden
            // reload does not pop it up.
            if (!m_archiveRootReported && isVisible()) {
                m_archiveRootReported = true;
                Msg::warning(this,
                             QStringLiteral("Das Dokumentarchiv ist nicht erreichbar:\n%1")
                                 .arg(session().personalarchivpfad().isEmpty() ? QStringLiteral("(kein Ablageordner)")
                                                                   : session().personalarchivpfad()));
            }
        }
    }
    if (!usable) {
        m_dokumentpfad.clear();
        m_edtarchiv->clear();
        // The note shows only for an unstored employee. For an unreachable root the panel is
        // simply disabled, and the model is detached so no folder is listed.
        m_archiveNote->setVisible(!stored);
        m_archivePanel->setEnabled(false);
        m_archiveView->setRootIndex(QModelIndex());
        m_archiveView->setModel(nullptr);
        return;
    }
    // Each employee number has its own folder under the archive root, created here when missing.
    m_dokumentpfad = Employee::archiveFolder(session().personalarchivpfad(), nr);
    Paths::makeStorageDir(m_dokumentpfad);
    m_edtarchiv->setText(m_dokumentpfad);
    m_archiveNote->hide();
    m_archivePanel->setEnabled(true);
    // The model is attached again after a row for which it had been detached.
    if (m_archiveView->model() != m_archiveModel)
        m_archiveView->setModel(m_archiveModel);
    // setRootPath returns the index of the folder, which becomes the view's root so only this
    // employee's files show.
    m_archiveView->setRootIndex(m_archiveModel->setRootPath(m_dokumentpfad));
}

void TMitarbeiter::openArchive() {
    if (!m_edtarchiv->text().isEmpty())
        Msg::openFile(this, m_edtarchiv->text());
}

void TMitarbeiter::addArchiveFile() {
    // Without an archive folder nothing is added.
    if (m_dokumentpfad.isEmpty())
        return;
    const QString file = Msg::getOpenFileName(this, QStringLiteral("Datei hinzufügen"),
                                              m_addStartFolder.isEmpty() ? session().programmpfad() : m_addStartFolder,
                                              QStringLiteral("Alle Dateien (*)"));
    if (file.isEmpty())
        return;
    // The folder of the last file added is where the next dialog opens, for as long as the window
    // exists.
    m_addStartFolder = QFileInfo(file).absolutePath();
    QString message;
    if (!Employee::copyIntoArchive(file, m_dokumentpfad, &message))
        Msg::error(this, message);
}

void TMitarbeiter::dropIntoArchive(const QList<QUrl> &urls) {
    QStringList problems;
    for (const QUrl &url : urls) {
        const QString file = url.toLocalFile();
        // URLs that are not local files, and folders, are skipped.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            continue;
        QString message;
        if (!Employee::copyIntoArchive(file, m_dokumentpfad, &message))
            problems << message;
    }
    // The failures of a multi-file drop are gathered into one message, one line per file.
    if (!problems.isEmpty())
        Msg::error(this, problems.join(u'\n'));
}

namespace {
// Refills a report dataset from a statement (same columns every time).
void refill(Report::TableDataSet &target, const QSqlDatabase &db, const Employee::Statement &st) {
    // The target keeps its name and is emptied, then filled row by row from a new query with the
    // statement's SQL and parameters.
    target.clear();
    const auto fresh = Report::fromQuery(target.name(), db, st.sql, st.params);
    for (int r = 0; r < fresh->rowCount(); ++r) {
        QVariantList row;
        for (int f = 0; f < fresh->fieldNames().size(); ++f)
            row << fresh->value(r, f);
        target.appendRow(row);
    }
}
} // namespace

TGF::Berichtslauf TMitarbeiter::bindReport(const QString &report) {
    // Every report gets the employee dataset under "tablePersonal". All reports other than
    // "Personalbogen" get nothing more.
    auto personal = std::make_shared<DatasetReportData>(m_personal, QStringLiteral("tablePersonal"));
    TGF::Berichtslauf lauf = TGF::berichtsdatenBelegen(report, {personal}, m_db);
    if (report != QLatin1String("Personalbogen"))
        return lauf;
    const int nr = currentNumber();
    // The three detail tables start out with the current employee's rows.
    auto absences =
        Report::fromQuery(QStringLiteral("tableFehlzeiten"), m_db, Employee::absencesStatement(nr).sql,
                          Employee::absencesStatement(nr).params);
    auto contacts =
        Report::fromQuery(QStringLiteral("tablePEGespr"), m_db, Employee::contactLogStatement(nr).sql,
                          Employee::contactLogStatement(nr).params);
    auto rest = Report::fromQuery(QStringLiteral("tableResturlaubMA"), m_db,
                                  Employee::remainingVacationStatement(nr).sql,
                                  Employee::remainingVacationStatement(nr).params);
    // The details follow the employee the report is on.
    personal->setAfterScroll([this, absences, contacts, rest](int row) {
        // While the report moves through the employees, each detail table is filled again for the
        // number of the row reached.
        const int n = m_personal->rowValue(row, kNr).toInt();
        refill(*absences, m_db, Employee::absencesStatement(n));
        refill(*contacts, m_db, Employee::contactLogStatement(n));
        refill(*rest, m_db, Employee::remainingVacationStatement(n));
    });
    // The details go into slots 3, 4 and 5 of the report's data.
    lauf.daten[3] = absences;
    lauf.daten[4] = contacts;
    lauf.daten[5] = rest;
    return lauf;
}

void TMitarbeiter::runReport(const QString &report, int operation) {
    // The sheet shows what is stored.
    if (m_personal->isEditing() && !m_personal->post())
        return;
    TGF::Berichtslauf lauf = bindReport(report);
    TGF::UiBerichtsHost host(this);
    // The int operation is passed on as a Berichtsart, with the meaning given by the toolbar
    // tooltips (0 to 4).
    TGF::berichtAusfuehren(host, lauf, TGF::Berichtsart(operation));
}
