/*
 * A read-only dataset over Schnellbrief, sorted by Beschreibung, feeds a combo of letter
 * descriptions, and the letter picked there becomes the dataset's current row that reportData
 * hands to the reports. The table is read lazily: the combo's event filter calls openLetters when
 * the combo gets focus or a click, and that fills the combo after opening. close and setDatabase
 * empty the combo, so the next entry reads the letters again.
 */
#include "personnel/ui/serienbriefauswahl.h"

#include "base/ui/msgbox.h"
#include "data/dataset.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

SerienbriefAuswahl::SerienbriefAuswahl(const QSqlDatabase &db, QWidget *parent) : QWidget(parent) {
    m_briefe = new Dataset(db, QStringLiteral("Schnellbrief"), this);
    m_briefe->setObjectName(QStringLiteral("tableserienbriefe"));
    m_briefe->setReadOnly(true);
    m_briefe->setGermanOrderBy(QStringLiteral("Beschreibung"));
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(new QLabel(QStringLiteral("Serienbrief Auswahl:"), this));
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("wwDBLookupCombo1"));
    m_combo->setMinimumWidth(220);
    m_combo->installEventFilter(this);
    // Only a user choice reaches here; locate moves the dataset's row to the entry with that
    // description.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_briefe->locate(QStringLiteral("Beschreibung"), m_combo->itemText(index));
    });
    lay->addWidget(m_combo);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("btnSerienbriefvorlagen"));
    m_button->setText(QStringLiteral("Serienbriefvorlagen"));
    connect(m_button, &QToolButton::clicked, this, &SerienbriefAuswahl::templates);
    lay->addWidget(m_button);
}

void SerienbriefAuswahl::setTemplatesAction(QAction *action, std::function<void()> open) {
    m_action = action;
    m_open = std::move(open);
}

void SerienbriefAuswahl::setDatabase(const QSqlDatabase &db) {
    m_combo->clear();
    m_briefe->setDatabase(db);
}

// Returns at once when already open, so repeated focus events read the table only once; a failed
// open leaves it closed, so the next focus or click tries again.
void SerienbriefAuswahl::openLetters(bool tell) {
    if (m_briefe->isOpen())
        return;
    try {
        m_briefe->open();
    } catch (const Db::Error &e) {
        if (tell)
            Msg::error(this, e.message());
        return;
    }
    fill();
}

void SerienbriefAuswahl::close() {
    m_combo->clear();
    m_briefe->close();
}

void SerienbriefAuswahl::fill() {
    // The typed text survives the refill: findText returns -1 when no letter carries it any more,
    // which clears the choice, and only a match moves the dataset's row.
    const QString current = m_combo->currentText();
    m_combo->clear();
    for (int i = 0; i < m_briefe->rowCount(); ++i)
        m_combo->addItem(m_briefe->rowValue(i, QStringLiteral("Beschreibung")).toString());
    m_combo->setCurrentIndex(m_combo->findText(current));
    if (m_combo->currentIndex() >= 0)
        m_briefe->locate(QStringLiteral("Beschreibung"), current);
}

Report::DataSetPtr SerienbriefAuswahl::reportData() const {
    auto data = Report::fromModel(m_briefe->model(), QStringLiteral("tableserienbriefe"));
    // A negative current row becomes row 0, so the reports start on the first letter.
    data->setCurrentRow(qMax(0, m_briefe->currentRow()));
    return data;
}

void SerienbriefAuswahl::templates() {
    // The letters are read again after the templates were edited.
    close();
    // m_action is a QPointer, so a deleted action reads as null and the callback is skipped.
    if (m_action && m_action->isEnabled() && m_open)
        m_open();
}

bool SerienbriefAuswahl::eventFilter(QObject *watched, QEvent *e) {
    // The focus comes with every activation of the window: only a click tells a failure.
    if (watched == m_combo && (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress))
        openLetters(e->type() == QEvent::MouseButtonPress);
    return QWidget::eventFilter(watched, e);
}
