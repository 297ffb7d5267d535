#include "personnel/ui/unit_dokumentvorlagen.h"

#include "base/session.h"
#include "common/ui/dbgrid.h"
#include "base/ui/msgbox.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kNr = QStringLiteral("Vorlage Nr");
const QString kName = QStringLiteral("Vorlage Name");
const QString kPfad = QStringLiteral("Vorlage Pfad");

Employee::Stammdaten::Liste vorlagenListe() {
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
    const auto makeEdit = [&](const QString &caption, const QString &field, const char *name, int row) {
        g->addWidget(new QLabel(caption, panel), row, 0);
        auto *e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(name));
        g->addWidget(e, row, 1);
        connect(e, &QLineEdit::textEdited, this, [this, field](const QString &t) { typed(field, t); });
        return e;
    };
    m_nr = makeEdit(QStringLiteral("Vorlage Nr."), kNr, "wwDBEdit1", 0);
    m_nr->setValidator(new QIntValidator(0, 2147483647, m_nr));
    m_nr->setMaximumWidth(120);
    m_name = makeEdit(QStringLiteral("Vorlagenname"), kName, "wwDBEdit2", 1);
    m_name->setMaxLength(50);
    m_pfad = makeEdit(QStringLiteral("Datei"), kPfad, "wwDBEdit3", 2);
    m_pfad->setReadOnly(true);
    auto *choose = new QPushButton(QStringLiteral("     *.docx  / *.xlsx"), panel);
    choose->setObjectName(QStringLiteral("btnDatei"));
    choose->setToolTip(QStringLiteral("Vorlagendatei wählen (Word: *.docx, *.dotx; Excel: *.xlsx, *.xltx)"));
    g->addWidget(choose, 2, 2);
    g->setColumnStretch(1, 1);
    mainLayout()->insertWidget(1, panel);
    setTabOrder(m_nr, m_name);

    connect(choose, &QPushButton::clicked, this, [this] {
        const QString file =
            Msg::getOpenFileName(this, QStringLiteral("Dokumentvorlage wählen"),
                                 m_pfad->text().isEmpty() ? session().programmpfad() : QFileInfo(m_pfad->text()).absolutePath(),
                                 QStringLiteral("MS Word Datei (*.docx *.dotx);;MS Excel Datei (*.xlsx *.xltx)"));
        if (!file.isEmpty())
            dateiWaehlen(file);
    });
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

QLineEdit *TDokumentvorlagen::edit(const QString &field) const {
    if (field == kNr)
        return m_nr;
    if (field == kName)
        return m_name;
    return field == kPfad ? m_pfad : nullptr;
}

void TDokumentvorlagen::showCurrent() {
    if (m_showing)
        return;
    m_showing = true;
    Dataset *ds = dataset();
    const bool row = ds->isOpen() && ds->currentRow() >= 0;
    const QVariant nr = row ? ds->value(kNr) : QVariant();
    const auto setText = [](QLineEdit *e, const QString &t) {
        if (e->text() != t)
            e->setText(t);
    };
    setText(m_nr, nr.isNull() ? QString() : QString::number(nr.toLongLong()));
    setText(m_name, row ? ds->value(kName).toString() : QString());
    setText(m_pfad, row ? ds->value(kPfad).toString() : QString());
    for (QLineEdit *e : {m_nr, m_name})
        e->setEnabled(ds->isOpen());
    m_showing = false;
}

void TDokumentvorlagen::typed(const QString &field, const QString &text) {
    Dataset *ds = dataset();
    if (!ds->isOpen())
        return;
    m_showing = true;
    ds->setValue(field, text.isEmpty() ? QVariant() : QVariant(text));
    m_showing = false;
}

void TDokumentvorlagen::dateiWaehlen(const QString &file) {
    Dataset *ds = dataset();
    if (!ds->isOpen())
        return;
    if (!ds->setValue(kPfad, QFileInfo(file).absoluteFilePath()))
        return;
    ds->post();
    showCurrent();
}
