/*
 * Lets the user edit a text as Qt rich text. The constructor loads the text as HTML when
 * Qt::mightBeRichText detects markup, else as plain text. Three checkable toolbar actions set
 * bold, italic and underline on the editor's current format. edit runs the dialog modally and
 * writes back html(), which gives an empty string for an empty document instead of the HTML
 * document that toHtml would produce.
 */
#include "common/ui/richtextdialog.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFont>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

RichTextDialog::RichTextDialog(const QString &title, const QString &html, QWidget *parent)
    : QDialog(parent), m_edit(new QTextEdit(this)) {
    setObjectName(QStringLiteral("RichTextDialog"));
    setWindowTitle(title);
    resize(640, 420);
    auto *lay = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    // The checkable actions only apply a format when toggled. Nothing here updates their checked
    // state from the format at the cursor.
    auto toggle = [&](const QString &text, const QString &hint, auto apply) {
        QAction *a = bar->addAction(text);
        a->setToolTip(hint);
        a->setCheckable(true);
        connect(a, &QAction::toggled, this, [this, apply](bool on) { apply(m_edit, on); });
        return a;
    };
    toggle(QStringLiteral("F"), QStringLiteral("Fett"),
           [](QTextEdit *e, bool on) { e->setFontWeight(on ? QFont::Bold : QFont::Normal); });
    toggle(QStringLiteral("K"), QStringLiteral("Kursiv"),
           [](QTextEdit *e, bool on) { e->setFontItalic(on); });
    toggle(QStringLiteral("U"), QStringLiteral("Unterstrichen"),
           [](QTextEdit *e, bool on) { e->setFontUnderline(on); });
    lay->addWidget(bar);
    m_edit->setAcceptRichText(true);
    if (Qt::mightBeRichText(html))
        m_edit->setHtml(html);
    else
        m_edit->setPlainText(html);
    lay->addWidget(m_edit);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
}

QString RichTextDialog::html() const {
    return m_edit->document()->isEmpty() ? QString() : m_edit->toHtml();
}

bool RichTextDialog::edit(QWidget *parent, const QString &title, QString *html) {
    // *html is read as the start text and overwritten only when the dialog is accepted.
    RichTextDialog dlg(title, *html, parent);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    *html = dlg.html();
    return true;
}
