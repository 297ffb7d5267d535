/*
 * A small dialog that shows one bookmark name in bold above a line edit and returns what the user
 * typed. abfragen sets the label, empties the edit and runs the dialog modally through exec.
 * showEvent puts the cursor into the edit so typing can start at once. OK is the default button
 * and accepts; Abbrechen rejects.
 */
#include "personnel/ui/unit9.h"

#include "base/ui/gf_ui.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// CustomizeWindowHint with only WindowTitleHint keeps a bare title bar without minimize, maximize
// or close buttons. The fixed-size hint, together with SetFixedSize below, keeps the user from
// resizing the dialog.
TForm9::TForm9(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Dialog"));
    auto *lay = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("Bitte geben Sie den Wert ein, der für die nachfolgend bezeichnete "
                                           "Textmarke \nin Ihrem Dokument eingefügt werden soll."),
                            this);
    note->setObjectName(QStringLiteral("Label1"));
    lay->addWidget(note);
    m_label2 = new QLabel(QStringLiteral("Textmarke"), this);
    m_label2->setObjectName(QStringLiteral("label2"));
    m_label2->setStyleSheet(QStringLiteral("font-weight: bold"));
    lay->addWidget(m_label2);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    m_edit->setMinimumWidth(380);
    lay->addWidget(m_edit);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("Button1"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnAbbrechen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(buttons);
    // SetFixedSize sizes the dialog to its layout's size hint, so the edit's 380-pixel minimum
    // width sets the dialog's width.
    lay->setSizeConstraint(QLayout::SetFixedSize);
    TGF::translation(this);
}

void TForm9::showEvent(QShowEvent *e) {
    QDialog::showEvent(e);
    // Focus is set after the base class has shown the window, and this happens on every show.
    m_edit->setFocus();
}

std::optional<QString> TForm9::abfragen(const QString &textmarke) {
    m_label2->setText(textmarke);
    // The edit is cleared before each exec so that a value typed for an earlier bookmark does not
    // carry over to the next one.
    m_edit->clear();
    // Any result other than Accepted, including Escape, counts as cancel. An accepted but empty
    // edit returns an empty string, not nullopt.
    if (exec() != QDialog::Accepted)
        return std::nullopt;
    return m_edit->text();
}
