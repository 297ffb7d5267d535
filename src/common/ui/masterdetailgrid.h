#pragma once
// A grid whose rows open a detail grid of their own: a click on the row's "+" marker (in
// its first column and its row title) or a double click opens it below the row, "−"
// closes it. The detail rows come
// from a callback per master key (e.g. a bound query over the master's number); the detail
// grids keep their column layout under their own section name.
//
//   auto *grid = new MasterDetailGrid(this, QStringLiteral("wwDBGrid1"), QStringLiteral("Personalnummer"));
//   grid->setSourceModel(masterModel);
//   grid->setDetail(QStringLiteral("wwDBGrid2"), QStringLiteral("UeberstundenDetail"),
//                   [db](const QVariant &nr) { return detailModel(db, nr.toInt()); });
#include "common/ui/dbgrid.h"

#include <QHash>
#include <functional>

class MasterDetailGrid : public DBGrid {
    Q_OBJECT
public:
    // `keyField`: the master field handed to the detail callback.
    MasterDetailGrid(QWidget *parent, const QString &name, const QString &keyField);

    // The detail grids' name and layout section; the callback returns the rows of one
    // master key (the grid takes a model without parent into its care).
    void setDetail(const QString &name, const QString &section,
                   std::function<QAbstractItemModel *(const QVariant &masterKey)> rows);
    void setDetailHeight(int pixels) { m_detailHeight = pixels; }
    // Whether the key column shows its text beside the expand box (on by default).
    void setKeyTextShown(bool on) { m_keyText = on; }
    bool keyTextShown() const { return m_keyText; }

    bool isExpanded(int shownRow) const;
    void setExpanded(int shownRow, bool on);
    void toggle(int shownRow) { setExpanded(shownRow, !isExpanded(shownRow)); }
    void collapseAll();
    // The open detail grid of a shown row, or nullptr.
    DBGrid *detailGrid(int shownRow) const;
    // The first shown column, where each row shows its "+" / "−", and where a row's
    // marker lies (viewport coordinates; a click there opens or closes the detail).
    int markerColumn() const;
    QRect markerRect(int shownRow) const;
    static QRect markerBox(const QRect &cell);

signals:
    // A detail grid was opened and shows its rows.
    void detailOpened(DBGrid *detail);

protected:
    void updateGeometries() override;
    bool eventFilter(QObject *obj, QEvent *e) override;

private:
    QVariant keyOf(int shownRow) const;
    void relayout();
    QString m_keyField;
    QString m_detailName;
    QString m_detailSection;
    std::function<QAbstractItemModel *(const QVariant &)> m_rows;
    QHash<QString, DBGrid *> m_open; // key as text -> its detail grid
    int m_detailHeight = 140;
    bool m_keyText = true;
    int m_rowBase = 0; // height of a row without its detail
};
