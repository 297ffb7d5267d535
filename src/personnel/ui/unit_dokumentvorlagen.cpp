/*
 * A list window for template records, built on TStammliste. The grid shows the dataset's rows
 * read-only, and a panel above it edits the current row's number and name through a FieldBinder
 * over a DatasetSource that wraps the same dataset. The file column is filled only by picking a
 * file; dateiWaehlen writes the path and posts the row at once. The dataset's scroll, state-change
 * and open signals refresh the panel through showCurrent.
 */
#include "personnel/ui/unit_dokumentvorlagen.h"

#include "base/session.h"
#include "common/ui/dbgrid.h"
#include "base/ui/fieldbinder.h"
#include "base/ui/msgbox.h"
#include "data/datasetsource.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// These keys are shared by the list definition, the field binder and setValue, so a renamed column
// has to change only here.
const QString kNr = QStringLiteral("Vorlage Nr");
const QString kName = QStringLiteral("Vorlage Name");
const QString kPfad = QStringLiteral("Vorlage Pfad");

Employee::MasterData::Liste vorlagenListe() {
    return {QStringLiteral("TDokumentvorlagen"),
            QStringLiteral("Dokumentvorlagen"),
            QStringLiteral("Dokumentvorlagen"),
            QStringLiteral("Dokumentvorlagen"),
            QStringLiteral("tabledokuvorlagen"),
            {{kNr, 10}, {kName, 30}, {kPfad, 60}}};
}
} // namespace

TDokumentvorlagen::TDokumentvorlagen(const QSqlDatabase &db, QWidget *parent)
    : TStammliste(db, vorlagenListe(),
                  {QStringLiteral("close"), QStringLiteral("append"), QStringLiteral("first"),
                   QStringLiteral("prior"), QStringLiteral("next"), QStringLiteral("last"),
                   QStringLiteral("delete"), QStringLiteral("post"), QStringLiteral("cancel")},
                  parent) {
    setGridSection(QStringLiteral("buchungen"));
    grid()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid()->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto *panel = new QWidget(this);
    auto *g = new QGridLayout(panel);
    g->setContentsMargins(4, 4, 4, 4);
    // The fields take what their columns hold: a whole number, a name of 50 characters.
    m_source = std::make_unique<DatasetSource>(*dataset());
    m_fields = new FieldBinder(m_source.get(), this);
    using K = FieldBinder::Kind;
    const QList<FieldBinder::Field> fields{
        {.caption = QStringLiteral("Vorlage Nr."), .key = kNr, .kind = K::Number, .name = QStringLiteral("wwDBEdit1")},
        {.caption = QStringLiteral("Vorlagenname"), .key = kName, .name = QStringLiteral("wwDBEdit2")},
        {.caption = QStringLiteral("Datei"), .key = kPfad, .name = QStringLiteral("wwDBEdit3"), .readOnly = true}};
    for (int row = 0; row < fields.size(); ++row) {
        g->addWidget(new QLabel(fields.at(row).caption, panel), row, 0);
        g->addWidget(m_fields->add(fields.at(row), panel), row, 1);
    }
    // edit() casts the binder's widget to QLineEdit. These keys must have been added in the loop
    // above, or the pointers are null.
    m_nr = edit(kNr);
    m_nr->setMaximumWidth(120);
    m_name = edit(kName);
    m_pfad = edit(kPfad);
    auto *choose = new QPushButton(QStringLiteral("     *.docx  / *.xlsx"), panel);
    choose->setObjectName(QStringLiteral("btnDatei"));
    choose->setToolTip(QStringLiteral("Vorlagendatei wählen (Word: *.docx, *.dotx; Excel: *.xlsx, *.xltx)"));
    g->addWidget(choose, 2, 2);
    g->setColumnStretch(1, 1);
    // The panel is inserted at index 1 of the base window's main layout, after whatever the base
    // class places first.
    mainLayout()->insertWidget(1, panel);
    setTabOrder(m_nr, m_name);

    connect(choose, &QPushButton::clicked, this, [this] {
        // The dialog starts in the folder of the current file, or in the program path when the row
        // has no file yet.
        const QString file =
            Msg::getOpenFileName(this, QStringLiteral("Dokumentvorlage wählen"),
                                 m_pfad->text().isEmpty() ? session().programmpfad() : QFileInfo(m_pfad->text()).absolutePath(),
                                 QStringLiteral("MS Word Datei (*.docx *.dotx);;MS Excel Datei (*.xlsx *.xltx)"));
        if (!file.isEmpty())
            dateiWaehlen(file);
    });
    // After a new row is appended, focus goes to the number field.
    if (QAction *a = button(QStringLiteral("append")))
        connect(a, &QAction::triggered, this, [this] { m_nr->setFocus(); });
    connect(dataset(), &Dataset::afterScroll, this, &TDokumentvorlagen::showCurrent);
    connect(dataset(), &Dataset::stateChanged, this, &TDokumentvorlagen::showCurrent);
    connect(dataset(), &Dataset::afterOpen, this, [this] {
        showCurrent();
        m_nr->setFocus();
    });
    resize(1000, 480);
}

// m_source is a member and is destroyed only after this body runs, so the binder never outlives
// the source it reads.
TDokumentvorlagen::~TDokumentvorlagen() {
    // The fields end their editing while the window goes: the binder goes first.
    delete m_fields;
}

QLineEdit *TDokumentvorlagen::edit(const QString &field) const {
    return qobject_cast<QLineEdit *>(m_fields->widget(field));
}

void TDokumentvorlagen::showCurrent() {
    // Only number and name are switched on and off; the file edit is read-only anyway. Both are
    // disabled while the dataset is closed.
    m_fields->show();
    for (QLineEdit *e : {m_nr, m_name})
        e->setEnabled(dataset()->isOpen());
}

void TDokumentvorlagen::dateiWaehlen(const QString &file) {
    // The order is: takeOver writes the typed edits into the dataset, then the path is set, then
    // the row is posted. A closed dataset, a refused takeOver or a refused value stops before
    // anything is posted. The path is stored as an absolute path.
    Dataset *ds = dataset();
    // What is typed into the number and the name goes with the file.
    if (!ds->isOpen() || !m_fields->takeOver())
        return;
    if (!ds->setValue(kPfad, QFileInfo(file).absoluteFilePath()))
        return;
    ds->post();
    showCurrent();
}
