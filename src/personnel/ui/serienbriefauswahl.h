#pragma once
// "Serienbrief Auswahl:" of the lists: a combo over the form letters (Schnellbrief) whose
// choice is the current row handed to the reports, and the button "Serienbriefvorlagen".
#include "common/berichte.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QWidget>
#include <functional>

class Dataset;
class QAction;
class QComboBox;
class QToolButton;

class SerienbriefAuswahl : public QWidget {
    Q_OBJECT
public:
    SerienbriefAuswahl(const QSqlDatabase &db, QWidget *parent);

    // The button runs `open` only while `action` (actserienbriefvorlagen) is enabled.
    void setTemplatesAction(QAction *action, std::function<void()> open);
    void setDatabase(const QSqlDatabase &db);

    // Opens the letters (as entering the combo does). A failed read is told when `tell`
    // (the user clicked the list or a window asked), not when only the focus came by.
    void openLetters(bool tell = true);
    void close();
    // The letters for the reports (slot 3), the chosen one current.
    Report::DataSetPtr reportData() const;

    Dataset *tableserienbriefe() const { return m_briefe; }
    QComboBox *combo() const { return m_combo; }
    QToolButton *templatesButton() const { return m_button; }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void fill();
    void templates();

    Dataset *m_briefe;
    QComboBox *m_combo;
    QToolButton *m_button;
    QPointer<QAction> m_action;
    std::function<void()> m_open;
};
