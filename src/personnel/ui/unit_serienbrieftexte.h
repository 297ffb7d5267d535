#pragma once
// The form-letter texts (window "Serienbrieftexte"): named letters with subject, body and
// closing as rich text, which the lists hand to their reports.
#include <QSqlDatabase>
#include <QWidget>

class Dataset;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QTextBrowser;

class TSerienbrieftexte : public QWidget {
    Q_OBJECT
public:
    explicit TSerienbrieftexte(const QSqlDatabase &db, QWidget *parent = nullptr);

    void setDatabase(const QSqlDatabase &db);
    // Every text field in the chosen font, plain (the row is then being edited).
    void applyFont(const QString &family);
    bool postRow();
    void newRow();

    Dataset *tableserienbriefe() const { return m_ds; }
    QComboBox *auswahl() const { return m_auswahl; }
    QFontComboBox *schrift() const { return m_font; }
    QLineEdit *beschreibung() const { return m_beschreibung; }
    QTextBrowser *textField(const QString &field) const;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void showRow();
    void fillAuswahl();
    void editField(const QString &field);
    void updateButtons();

    Dataset *m_ds;
    QComboBox *m_auswahl;
    QFontComboBox *m_font;
    QLineEdit *m_beschreibung;
    QHash<QString, QTextBrowser *> m_fields; // lower-case field -> its view
    QHash<QString, QAction *> m_buttons;
    bool m_loading = false;
};
