#pragma once
// The form-letter texts (window "Serienbrieftexte"): named letters with subject, body and
// closing as rich text, which the lists hand to their reports.
#include <QSqlDatabase>
#include <QWidget>
#include <memory>

class Dataset;
class FieldBinder;
class FieldSource;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QTextBrowser;

class TSerienbrieftexte : public QWidget {
    Q_OBJECT
public:
    explicit TSerienbrieftexte(const QSqlDatabase &db, QWidget *parent = nullptr);
    ~TSerienbrieftexte() override;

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
    // Opens the letters (when closed) and fills the choice; on showing and after a reconnect.
    void load();
    void closeEvent(QCloseEvent *e) override;

private:
    void showRow();
    void fillAuswahl();
    void editField(const QString &field);
    void updateButtons();

    Dataset *m_ds;
    QComboBox *m_auswahl;
    QFontComboBox *m_font;
    QLineEdit *m_beschreibung;
    std::unique_ptr<FieldSource> m_source;
    FieldBinder *m_fields = nullptr;
    QHash<QString, QAction *> m_buttons;
    bool m_loading = false;
};
