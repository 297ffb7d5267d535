/*
 * Edits form-letter texts of the "Schnellbrief" table through a record tool bar, a combo listing
 * each letter by its description, a font choice, and bound fields for the description and three
 * rich texts. The Dataset is at the centre. Its scroll, open and state signals call showRow(),
 * which fills the FieldBinder's widgets from the current row and selects the matching combo entry.
 * Each post refills the combo through fillAuswahl(). The dataset opens in load() when the window
 * is shown and closes in closeEvent(), which first tries to post a pending row.
 */
#include "personnel/ui/unit_serienbrieftexte.h"

#include "base/ui/fieldbinder.h"
#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/richtextdialog.h"
#include "data/datasetsource.h"
#include "data/dataset.h"
#include "data/connectionuser.h"
#include "personnel/serienbriefe.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
const char *const kGuide =
    "Kurze Anleitung:\n"
    "1. Mit \"Neu\" einen neuen Serienbrief anlegen und zuerst die Beschreibung eingeben.\n"
    "2. Betreff, Text und Gruß mit Doppelklick im jeweiligen Feld bearbeiten.\n"
    "3. Mit \"Übernehmen\" speichern.\n"
    "4. In der Personalliste oder der Geburtstagsliste unter \"Serienbrief Auswahl:\" den Serienbrief "
    "wählen und den Bericht \"Serienbriefliste\" bzw. \"Glueckwunschbrief\" drucken.";
} // namespace

TSerienbrieftexte::TSerienbrieftexte(const QSqlDatabase &db, QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Serienbrieftexte"));
    setWindowTitle(QStringLiteral("Serienbrieftexte"));
    m_ds = new Dataset(db, QStringLiteral("Schnellbrief"), this);
    m_ds->setObjectName(QStringLiteral("tableserienbriefe"));
    m_ds->setGermanOrderBy(QStringLiteral("Beschreibung"));
    Employee::FormLetters::installRules(*m_ds);
    // The FieldBinder reads through this source, which the window owns and which must outlive the
    // binder.
    m_source = std::make_unique<DatasetSource>(*m_ds, true);
    m_fields = new FieldBinder(m_source.get(), this);

    auto *lay = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    lay->addWidget(bar);
    // Each action is registered under its key in m_buttons, where updateButtons() and the record
    // keys find it.
    const auto button = [&](const char *key, const QString &text, const QString &hint, std::function<void()> run) {
        QAction *a = bar->addAction(text);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, std::move(run));
        m_buttons.insert(QString::fromLatin1(key), a);
    };
    button("close", QStringLiteral("Schliessen"), QStringLiteral("Fenster schliessen"), [this] { close(); });
    button("insert", QStringLiteral("Neu"), QStringLiteral("Neuer Serienbrief"), [this] { newRow(); });
    button("first", QStringLiteral("|<"), QStringLiteral("Erster Datensatz"), [this] { m_ds->first(); });
    button("prior", QStringLiteral("<"), QStringLiteral("Vorheriger Datensatz"), [this] { m_ds->prior(); });
    button("next", QStringLiteral(">"), QStringLiteral("Nächster Datensatz"), [this] { m_ds->next(); });
    button("last", QStringLiteral(">|"), QStringLiteral("Letzter Datensatz"), [this] { m_ds->last(); });
    button("remove", QStringLiteral("Löschen"), QStringLiteral("Datensatz löschen"), [this] {
        // A confirmation is asked only when there is a row; the combo is refilled whether or not a
        // row was deleted.
        if (!m_ds->isEmpty() && Msg::question(this, QStringLiteral("Datensatz löschen?")))
            m_ds->remove();
        fillAuswahl();
    });
    button("post", QStringLiteral("Übernehmen"), QStringLiteral("Übernehmen"), [this] { postRow(); });
    button("cancel", QStringLiteral("Abbrechen"), QStringLiteral("Bearbeiten abbrechen"), [this] { m_ds->cancel(); });
    button("refresh", QStringLiteral("Aktualisieren"), QStringLiteral("Daten aktualisieren"), [this] {
        try {
            m_ds->refresh();
        } catch (const Db::Error &e) {
            Msg::error(this, e.message());
        }
        // The combo is refilled even after a failed refresh.
        fillAuswahl();
    });

    // The keys of the other record windows.
    const QList<QPair<const char *, TGF::RecordKey>> keys{
        {"insert", TGF::RecordKey::New}, {"post", TGF::RecordKey::Save},  {"first", TGF::RecordKey::First},
        {"prior", TGF::RecordKey::Prior}, {"next", TGF::RecordKey::Next}, {"last", TGF::RecordKey::Last}};
    for (const auto &[key, recordKey] : keys)
        TGF::setRecordKeys(m_buttons.value(QString::fromLatin1(key)), recordKey);

    auto *form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("Auswahl:"), this), 0, 0);
    m_auswahl = new QComboBox(this);
    m_auswahl->setObjectName(QStringLiteral("wwDBLookupCombo1"));
    // activated comes only from user choice, so the index set in showRow() and fillAuswahl() does
    // not trigger a locate.
    connect(m_auswahl, &QComboBox::activated, this, [this](int i) {
        if (i >= 0)
            m_ds->locate(QStringLiteral("Beschreibung"), m_auswahl->itemText(i));
    });
    form->addWidget(m_auswahl, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("Auswahl Schrift (für alle Felder)"), this), 0, 2);
    m_font = new QFontComboBox(this);
    m_font->setObjectName(QStringLiteral("cbSchrift"));
    // No font is shown at first; choosing one rewrites every text field through applyFont().
    m_font->setCurrentIndex(-1);
    connect(m_font, &QFontComboBox::activated, this, [this] { applyFont(m_font->currentFont().family()); });
    form->addWidget(m_font, 0, 3);
    // The letter's fields: the name (taken at every keystroke, it is the key) and the three
    // rich texts, edited in the rich-text dialog by a double-click.
    using Kind = FieldBinder::Kind;
    // The name is the label trimmed, so "Serienbrieftext " becomes "Serienbrieftext". A
    // double-click opens editField() for the field's key.
    const auto rich = [this](const char *field, const char *label) {
        const QString key = QLatin1String(field);
        return FieldBinder::Field{.caption = QString::fromLatin1(label), .key = key, .kind = Kind::Rich,
                                  .name = QString::fromLatin1(label).trimmed(),
                                  .open = [this, key] { editField(key); }};
    };
    const QList<FieldBinder::Field> fields = {
        {.caption = QStringLiteral("Beschreibung für diesen Serienbrief:"), .key = QStringLiteral("Beschreibung"),
         .name = QStringLiteral("edtBeschreibung"), .live = true},
        rich("Betreff", "SerienbriefBetreff"), rich("Text", "Serienbrieftext "), rich("Gruss", "SerienbriefGruss")};
    // Indexed by row - 1. Row 1 is the plain description, so its 0 is never used; Betreff, Text
    // and Gruss get 50, 220 and 80 pixels minimum.
    const int heights[] = {0, 50, 220, 80};
    int row = 1;
    for (const FieldBinder::Field &f : fields) {
        QWidget *w = m_fields->add(f, this);
        const bool isRich = f.kind == Kind::Rich;
        auto *label = new QLabel(f.caption + (isRich ? QStringLiteral("\n(mit Doppelklick editieren)") : QString()), this);
        form->addWidget(label, row, 0, isRich ? Qt::AlignTop : Qt::Alignment());
        if (isRich) {
            w->setMaximumHeight(QWIDGETSIZE_MAX);
            w->setMinimumHeight(heights[row - 1]);
        }
        // Each field spans columns 1 to 3, beside its label.
        form->addWidget(w, row, 1, 1, 3);
        ++row;
    }
    // The description field is taken as a QLineEdit so that newRow() can focus it.
    m_beschreibung = static_cast<QLineEdit *>(m_fields->widget(QStringLiteral("Beschreibung")));
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);
    lay->addLayout(form, 1);
    auto *guide = new QLabel(QString::fromUtf8(kGuide), this);
    guide->setWordWrap(true);
    lay->addWidget(guide);

    connect(m_ds, &Dataset::afterScroll, this, &TSerienbrieftexte::showRow);
    connect(m_ds, &Dataset::afterOpen, this, &TSerienbrieftexte::showRow);
    connect(m_ds, &Dataset::stateChanged, this, [this] {
        showRow();
        updateButtons();
    });
    connect(m_ds, &Dataset::afterPost, this, &TSerienbrieftexte::fillAuswahl);
    connect(m_ds, &Dataset::errorOccurred, this, [this](const QString &msg) { Msg::error(this, msg); });
    resize(900, 680);
    TGF::translation(this);
    updateButtons();
    // The letter's dataset is saved and released by the connection's owner; the choice
    // of letters is read again after a reconnect.
    new ConnectionHooks(this, m_ds->connectionName(), {{}, [this] { m_auswahl->clear(); }, [this] {
                            // A hidden window waits for its next show, whose showEvent() calls
                            // load().
                            if (isVisible())
                                load();
                        }});
}

TSerienbrieftexte::~TSerienbrieftexte() {
    // Deleted by hand because m_source, which it reads, is destroyed after this body.
    delete m_fields; // before its source
}

QTextBrowser *TSerienbrieftexte::textField(const QString &field) const {
    return qobject_cast<QTextBrowser *>(m_fields->widget(field));
}

void TSerienbrieftexte::setDatabase(const QSqlDatabase &db) {
    m_ds->setDatabase(db);
}

void TSerienbrieftexte::showRow() {
    m_loading = true;
    m_fields->show();
    // The combo follows only in Browse state, so an unsaved description does not move it; a
    // description not in the list clears the selection.
    if (m_ds->state() == Dataset::State::Browse)
        m_auswahl->setCurrentIndex(m_auswahl->findText(m_ds->value(QStringLiteral("Beschreibung")).toString()));
    m_loading = false;
    updateButtons();
}

void TSerienbrieftexte::fillAuswahl() {
    m_auswahl->clear();
    // One entry per row, in the dataset's order by description, then the current row is selected.
    for (int i = 0; i < m_ds->rowCount(); ++i)
        m_auswahl->addItem(m_ds->rowValue(i, QStringLiteral("Beschreibung")).toString());
    m_auswahl->setCurrentIndex(m_auswahl->findText(m_ds->value(QStringLiteral("Beschreibung")).toString()));
}

void TSerienbrieftexte::updateButtons() {
    const RecordButtons b = m_ds->buttons();
    const auto set = [this](const char *key, bool on) {
        if (QAction *a = m_buttons.value(QString::fromLatin1(key)))
            a->setEnabled(on);
    };
    set("first", b.first);
    set("prior", b.prior);
    set("next", b.next);
    set("last", b.last);
    set("insert", m_ds->isOpen() && !m_ds->isEditing());
    set("remove", b.remove);
    set("post", b.post);
    set("cancel", b.cancel);
}

void TSerienbrieftexte::applyFont(const QString &family) {
    // Needs an open dataset with a row, either stored or being added.
    if (!m_ds->isOpen() || (m_ds->isEmpty() && !m_ds->isEditing()))
        return;
    for (const QString &f : Employee::FormLetters::textFields())
        m_ds->setValue(f, Employee::FormLetters::withFont(m_ds->value(f).toString(), family));
    showRow();
}

bool TSerienbrieftexte::postRow() {
    if (!m_ds->isEditing())
        return true;
    return m_ds->post();
}

void TSerienbrieftexte::newRow() {
    if (m_ds->append())
        m_beschreibung->setFocus();
}

void TSerienbrieftexte::editField(const QString &field) {
    if (!m_ds->isOpen())
        return;
    QString html = m_ds->value(field).toString();
    // The dialog edits a copy; on cancel the field is left as it was.
    if (!RichTextDialog::edit(this, field, &html))
        return;
    m_ds->setValue(field, html);
    showRow();
}

void TSerienbrieftexte::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    load();
}

void TSerienbrieftexte::load() {
    // Opens once; errors are shown, and the combo is filled anyway, empty if the open failed.
    if (m_ds->isOpen())
        return;
    try {
        m_ds->open();
    } catch (const Db::Error &err) {
        Msg::error(this, err.message());
    }
    fillAuswahl();
}

void TSerienbrieftexte::closeEvent(QCloseEvent *e) {
    TGF::saveGeometry(this);
    // A pending letter is saved; when it cannot be, the user decides.
    if (m_ds->isEditing() && !m_ds->post()) {
        // The question defaults to No. No keeps the window open with its pending row; yes drops
        // the changes.
        if (!Msg::question(this, QStringLiteral("Änderungen verwerfen?"), QString(), QMessageBox::No)) {
            e->ignore();
            return;
        }
        m_ds->cancel();
    }
    // Closing the dataset makes the next show open it again through load().
    m_ds->close();
    m_auswahl->clear();
    QWidget::closeEvent(e);
}
