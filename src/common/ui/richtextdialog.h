#pragma once
// The editor dialog of rich-text fields (notes, greeting texts, contact-log notes):
// Qt rich text (HTML) in a QTextEdit with a small formatting tool bar.
#include <QDialog>

class QTextEdit;

class RichTextDialog : public QDialog {
    Q_OBJECT
public:
    explicit RichTextDialog(const QString &title, const QString &html, QWidget *parent = nullptr);
    QString html() const;
    QTextEdit *editor() const { return m_edit; }
    // Opens the dialog modally; returns false when cancelled, else stores the text in *html.
    static bool edit(QWidget *parent, const QString &title, QString *html);

private:
    QTextEdit *m_edit;
};
