/*
 * A read-only birthday list. A Dataset filled by FormLetters::setBirthdayQuery feeds a grid with
 * fixed design columns. The report bar prints or exports what the grid shows, together with the
 * letter selection's data, and a click in the Email column opens a mail. The dataset is opened on
 * the first show, not in the constructor, and closed again when the window closes.
 */
#include "personnel/ui/unit_geburtstagsliste.h"

#include "base/ui/gf_ui.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "common/ui/dbgrid.h"
#include "common/ui/gridhelpers.h"
#include "common/ui/linkcolumn.h"
#include "common/ui/reportbar.h"
#include "data/dataset.h"
#include "personnel/serienbriefe.h"
#include "common/ui/listbuttons.h"
#include "personnel/ui/serienbriefauswahl.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

TGeburtstagsliste::TGeburtstagsliste(const QSqlDatabase &db, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Geburtstagsliste"));
    setWindowTitle(QStringLiteral("Geburtstagsliste"));
    m_ds = new Dataset(db, QStringLiteral("GeburtsdatenNeuP"), this);
    m_ds->setObjectName(QStringLiteral("tableGeburtstage"));
    m_ds->setReadOnly(true);
    Employee::FormLetters::setBirthdayQuery(*m_ds);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    m_bar = new ReportBar(this);
    m_bar->setObjectName(QStringLiteral("ToolBar1"));
    m_bar->setReportNames({QStringLiteral("Geburtstagsliste"), QStringLiteral("Glueckwunschbrief")},
                          QStringLiteral("Drucklayout:"));
    m_bar->reportCombo()->setObjectName(QStringLiteral("comboBerichtsauswahl"));
    m_bar->reportCombo()->setEditable(true);
    m_bar->reportCombo()->setMinimumWidth(180);
    m_bar->setDatabase(db);
    auto *close = new QAction(QStringLiteral("Schliessen"), m_bar);
    close->setToolTip(QStringLiteral("Fenster schliessen"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    // The close action goes before the bar's first action. On an empty bar, value(0) is null and
    // insertAction appends it instead.
    m_bar->insertAction(m_bar->actions().value(0), close);

    auto *top = new QHBoxLayout;
    m_auswahl = new SerienbriefAuswahl(db, this);
    top->addWidget(m_auswahl);
    top->addStretch(1);
    lay->addLayout(top);
    lay->addWidget(m_bar);

    m_grid = new DBGrid(this, QStringLiteral("wwDBGrid23"));
    m_grid->setIniSection(QStringLiteral("gebliste8a"));
    m_grid->bindDataset(m_ds);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Widths come from character counts: with an average character width of 7 pixels, a
    // 16-character column gets 16 * 7 + 12 = 124 pixels.
    const int cw = m_grid->fontMetrics().averageCharWidth();
    GridColumns design;
    // Only Kundennummer has a title of its own, Kontaktnr.; every other entry passes an empty
    // title.
    const struct {
        const char *field;
        int chars;
        const char *title;
    } cols[] = {{"Quelle", 6, ""},     {"Geburtsdatum", 11, ""}, {"Jahre", 6, ""},
                {"Nachname", 16, ""},  {"Vorname", 14, ""},      {"Telefon", 14, ""},
                {"Mobiltelefon", 14, ""}, {"Email", 22, ""},     {"Kundennummer", 10, "Kontaktnr."},
                {"GebKal", 7, ""},     {"AdresseBild", 28, ""},  {"Briefanrede1", 24, ""},
                {"GebDatlfd", 11, ""}};
    for (const auto &c : cols)
        design << GridColumn{QString::fromLatin1(c.field), c.chars * cw + 12, QString::fromUtf8(c.title)};
    m_grid->setDesignColumns(design);
    lay->addWidget(m_grid, 1);
    // writeMail reads the row straight from the dataset, so the callback has to pass a source row,
    // not a shown row.
    new LinkColumn(m_grid, QStringLiteral("Email"), [this](int row) { writeMail(row); });

    // The list is built each time the bar asks for it, so a report sees the grid's current rows
    // and the current letter choice.
    m_bar->setDatasets([this] {
        return QList<Report::DataSetPtr>{Report::fromModel(m_grid->model(), QStringLiteral("tableGeburtstage")),
                                         m_auswahl->reportData()};
    });
    m_bar->setExport(m_grid, QStringLiteral("Geburtstagsliste.xls"));
    addListButtons(m_bar, m_grid);

    resize(1150, 620);
    TGF::translation(this);
    TGF::keepGridLayouts(this);
    TGF::enterMovesFocus(this);
}

void TGeburtstagsliste::setTemplatesAction(QAction *action, std::function<void()> open) {
    m_auswahl->setTemplatesAction(action, std::move(open));
}

void TGeburtstagsliste::writeMail(int sourceRow) {
    const QUrl url =
        Employee::FormLetters::mailtoUrl(m_ds->rowValue(sourceRow, QStringLiteral("Email")).toString());
    // Nothing opens when mailtoUrl returns an invalid URL.
    if (url.isValid())
        Msg::openMail(this, url);
}

void TGeburtstagsliste::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // m_opened limits the open, the sorting and the letter load to the first show. A failed open
    // is reported, and the steps after it still run.
    if (m_opened)
        return;
    m_opened = true;
    try {
        m_ds->open();
    } catch (const Db::Error &e) {
        Msg::error(this, e.message());
    }
    m_grid->setSortText(QStringLiteral("GebDatLfd"));
    m_grid->syncToDataset();
    m_auswahl->openLetters();
}

void TGeburtstagsliste::closeEvent(QCloseEvent *e) {
    TGF::saveGeometry(this);
    // The dataset is closed when the window closes, after the geometry has been saved.
    m_ds->close();
    QDialog::closeEvent(e);
}

