/*
 * Builds one line edit per column the grid currently shows, preset from the grid proxy's active
 * filter, and reads the filled texts back as a field-to-text hash. Each row is labelled with the
 * proxy's title for the field, or the field name when there is none. OK accepts, "Filter aufheben"
 * ends with Cleared and Abbrechen rejects; the caller then applies or drops the hash.
 */
#include "common/ui/unit_gridfilter.h"

#include "common/ui/dbgrid.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

TGridFilter::TGridFilter(const DBGrid *grid, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GridFilter"));
    setWindowTitle(QStringLiteral("Filter"));
    auto *lay = new QVBoxLayout(this);
    auto *fieldsWidget = new QWidget;
    auto *form = new QFormLayout(fieldsWidget);
    const QHash<QString, QString> current = grid->proxy()->filter();
    for (const GridColumn &c : grid->shownColumns()) {
        auto *e = new QLineEdit;
        e->setObjectName(QStringLiteral("edt") + c.field);
        // Filter keys are matched to the column without case, so a key "plz" presets the column
        // "PLZ". If several keys match, the last one in hash order wins.
        for (auto it = current.cbegin(); it != current.cend(); ++it)
            if (it.key().compare(c.field, Qt::CaseInsensitive) == 0)
                e->setText(it.value());
        const QString title = grid->proxy()->title(c.field);
        // Example: a field "PLZ" with an empty title gets the label "PLZ:".
        form->addRow((title.isEmpty() ? c.field : title) + u':', e);
        // The field name is stored as the grid spells it, so filter() returns the grid's spelling
        // even when the old filter used another case.
        m_edits.append({c.field, e});
    }
    // Many columns (the countries list) scroll instead of growing past the screen.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(fieldsWidget);
    lay->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    btnOk = new QPushButton(QStringLiteral("OK"));
    btnOk->setDefault(true);
    btnClear = new QPushButton(QStringLiteral("Filter aufheben"));
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"));
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnClear);
    buttons->addWidget(btnCancel);
    lay->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClear, &QPushButton::clicked, this, [this] { done(Cleared); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!m_edits.isEmpty())
        m_edits.first().second->setFocus();
    // The height grows by 32 per field from 90 and is capped at 480. Five fields give 250; 12 give
    // 474; from 13 fields on the cap holds and the scroll area takes over.
    resize(360, qMin(480, 90 + 32 * int(m_edits.size())));
}

QHash<QString, QString> TGridFilter::filter() const {
    QHash<QString, QString> f;
    // Whitespace-only texts count as filled and are kept.
    for (const auto &[field, e] : m_edits)
        if (!e->text().isEmpty())
            f.insert(field, e->text());
    return f;
}

QLineEdit *TGridFilter::edit(const QString &field) const {
    // Looks up the edit without case; nullptr when no shown column has that name.
    for (const auto &[f, e] : m_edits)
        if (f.compare(field, Qt::CaseInsensitive) == 0)
            return e;
    return nullptr;
}
