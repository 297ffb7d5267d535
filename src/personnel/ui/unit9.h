#pragma once
// The value prompt of a document run: asks the text for one bookmark of a Word template.
#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;

class TForm9 : public QDialog {
    Q_OBJECT
public:
    explicit TForm9(QWidget *parent = nullptr);
    QLabel *label2() const { return m_label2; }
    QLineEdit *Edit1() const { return m_edit; }
    // Asks the value of a bookmark; std::nullopt when the user cancels.
    std::optional<QString> abfragen(const QString &textmarke);

protected:
    void showEvent(QShowEvent *e) override;

private:
    QLabel *m_label2;
    QLineEdit *m_edit;
};
