#pragma once
// Filter of a grid from its title menu: one text per shown column; a row is kept when
// the value of its column begins with every filled text.
#include <QDialog>
#include <QHash>

class DBGrid;
class QLineEdit;
class QPushButton;

class TGridFilter : public QDialog {
    Q_OBJECT
public:
    enum { Cleared = 2 }; // result of "Filter aufheben"

    // One field per column the grid shows, preset with the grid's current filter.
    explicit TGridFilter(const DBGrid *grid, QWidget *parent = nullptr);
    // The typed texts by field name (empty texts left out).
    QHash<QString, QString> filter() const;
    QLineEdit *edit(const QString &field) const;

    QPushButton *btnOk;
    QPushButton *btnClear;
    QPushButton *btnCancel;

private:
    QList<QPair<QString, QLineEdit *>> m_edits;
};
