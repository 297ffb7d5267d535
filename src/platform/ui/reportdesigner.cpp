/*
 * The dialog edits a report template as XML text and keeps a live preview beside it. Each text
 * change restarts a 600 ms single-shot timer, so refresh runs only once typing pauses. refresh
 * either lists parse errors with their line numbers in m_lines, or passes the parsed template to
 * the prepare callback and repaints the preview from m_report. The preview reads m_report through
 * a lambda at paint time, so refresh must store the report before calling updatePreview. Saving
 * goes through the save callback and clears the modified flag; closing asks to save first while
 * the text is modified.
 */
#include "platform/ui/reportdesigner.h"

#include "base/ui/gf_ui.h"

#include "base/ui/msgbox.h"
#include "platform/ui/reportpreview.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace Report {

DesignerDialog::DesignerDialog(const QString &fileName, const QByteArray &xml, PrepareFn prepare, SaveFn save,
                               QWidget *parent)
    : QDialog(parent), m_fileName(fileName), m_prepare(std::move(prepare)), m_save(std::move(save)),
      m_printer(new QPrinter(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("BerichtsDesigner"));
    setWindowTitle(QStringLiteral("Berichtsdesigner - ") + fileName);
    m_editor = new QPlainTextEdit(this);
    m_editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_editor->setPlainText(QString::fromUtf8(xml));
    // The text as loaded counts as unmodified, so closing without edits asks nothing.
    m_editor->document()->setModified(false);
    m_messages = new QListWidget(this);
    m_messages->setMaximumHeight(120);
    m_printer->setFullPage(true);
    // The lambda hands the preview a reference to m_report at each paint, so it always paints what
    // refresh last stored.
    m_preview = createPreviewWidget([this]() -> const PreparedReport & { return m_report; }, m_printer, this);

    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *leftLay = new QVBoxLayout(left);
    leftLay->setContentsMargins(0, 0, 0, 0);
    leftLay->addWidget(m_editor, 1);
    leftLay->addWidget(m_messages);
    split->addWidget(left);
    split->addWidget(m_preview);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);

    auto *btnSave = new QPushButton(QStringLiteral("Speichern"), this);
    auto *btnClose = new QPushButton(QStringLiteral("Schließen"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(split, 1);
    lay->addLayout(buttons);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(600);
    connect(m_timer, &QTimer::timeout, this, &DesignerDialog::refresh);
    // Every text change restarts the timer. Refresh therefore runs once, 600 ms after the last
    // keystroke, not on every character.
    connect(m_editor, &QPlainTextEdit::textChanged, m_timer, qOverload<>(&QTimer::start));
    connect(btnSave, &QPushButton::clicked, this, &DesignerDialog::save);
    connect(btnClose, &QPushButton::clicked, this, &DesignerDialog::reject);
    // m_lines runs row for row beside the message list. Activating an error row moves the cursor
    // to its line; warnings carry 0 and do nothing.
    connect(m_messages, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int line = m_lines.value(m_messages->row(item), 0);
        if (line <= 0)
            return;
        const QTextBlock b = m_editor->document()->findBlockByNumber(line - 1);
        QTextCursor c(b);
        m_editor->setTextCursor(c);
        m_editor->setFocus();
    });
    resize(1200, 800);
    TGF::fitToScreen(this);
    // The loaded text is parsed and previewed once before the dialog is shown.
    refresh();
}

DesignerDialog::~DesignerDialog() {
    // The preview widget was built on m_printer and is deleted before it.
    delete m_preview;
    delete m_printer;
}

bool DesignerDialog::isModified() const { return m_editor->document()->isModified(); }

void DesignerDialog::refresh() {
    // Both lists are cleared together so their rows stay index-aligned.
    m_messages->clear();
    m_lines.clear();
    QList<TemplateError> errors;
    const auto t = parseTemplate(m_editor->toPlainText().toUtf8(), &errors);
    // When parsing fails, m_report and the preview keep the last good state; only the errors are
    // listed.
    if (!t) {
        for (const TemplateError &e : errors) {
            m_messages->addItem(errorText({e}));
            m_lines << e.line;
        }
        return;
    }
    m_report = m_prepare(*t);
    for (const QString &w : m_report.warnings) {
        m_messages->addItem(QStringLiteral("Hinweis: ") + w);
        m_lines << 0;
    }
    // The page setup is applied again on each refresh because the prepared report may now ask for
    // another page size.
    m_printer->setFullPage(true);
    setupDevice(m_printer, m_report);
    m_preview->updatePreview();
}

bool DesignerDialog::save() {
    const QByteArray xml = m_editor->toPlainText().toUtf8();
    QList<TemplateError> errors;
    // A template with errors can still be saved once the user confirms; No is the default answer.
    if (!parseTemplate(xml, &errors) &&
        !Msg::question(this, QStringLiteral("Die Vorlage enthält Fehler:\n%1\n\nTrotzdem speichern?").arg(errorText(errors)),
                       QString(), QMessageBox::No))
        return false;
    QString error;
    if (!m_save(xml, &error)) {
        Msg::error(this, QStringLiteral("Die Vorlage konnte nicht gespeichert werden: ") + error);
        return false;
    }
    // Only a successful save clears the flag, so a failed save still triggers the prompt on close.
    m_editor->document()->setModified(false);
    return true;
}

void DesignerDialog::reject() {
    if (isModified()) {
        const auto a = Msg::ask(this, QStringLiteral("Änderungen an der Berichtsvorlage speichern?"),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        // Cancel, or a Yes whose save fails, keeps the dialog open; No closes it and discards the
        // edits.
        if (a == QMessageBox::Cancel || (a == QMessageBox::Yes && !save()))
            return;
    }
    QDialog::reject();
}

} // namespace Report
