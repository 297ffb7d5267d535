#pragma once
// The grid every window shows its rows in: a QTableView over a GridProxy with title-click
// sorting (Ctrl adds a key), sort marks on every sorted title, cell hints for texts that
// do not fit, and a column layout kept in the grid layout file.
//
//   auto *grid = new DBGrid(this, QStringLiteral("wwDBGrid1"));
//   grid->setSourceModel(model);
//   grid->setDesignColumns({{"Nachname", 120, "Name"}, {"Vorname", 100}});
//   TGF::keepGridLayouts(this); // layouts loaded on show, saved on close
#include "base/gridlayout.h"
#include "base/gridsort.h"

#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QTableView>

class Dataset;
class GridDelegate;
class QLabel;

class DBGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit DBGridHeader(QWidget *parent);
    Qt::KeyboardModifiers lastModifiers() const { return m_modifiers; }
    // A button held down on the header: a section resized meanwhile is dragged by the user.
    bool isPressed() const { return m_pressed; }
    // Where a title is laid out: left of the mark a sorted or menu title shows at its right.
    QRect titleRect(int logicalIndex) const;
    static QRect markRect(const QRect &sectionRect);
    // The title as drawn (cut with "…" when it does not fit its place).
    QString shownTitle(int logicalIndex) const;

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    GridSort::Mark markOf(int logicalIndex, const QRect &sectionRect) const;
    Qt::KeyboardModifiers m_modifiers;
    bool m_pressed = false;
};

class DBGrid : public QTableView {
    Q_OBJECT
public:
    explicit DBGrid(QWidget *parent = nullptr, const QString &name = QString());

    void setSourceModel(QAbstractItemModel *model);
    QAbstractItemModel *sourceModel() const;
    GridProxy *proxy() const { return m_proxy; }
    // Source row of a row as shown (after sorting), or -1.
    int sourceRow(int shownRow) const;
    int currentSourceRow() const;
    // Row as shown of a source row, or -1 when the filter hides it.
    int shownRow(int sourceRow) const;

    // Shows a dataset and keeps both on one row and one order: the dataset sorts as the
    // grid (so its record buttons walk the rows as shown), the dataset's current row
    // follows the grid's current cell, and the grid's current cell follows the dataset.
    void bindDataset(Dataset *ds);
    Dataset *dataset() const;
    // Puts the current cell on the dataset's current row (when it is shown).
    void syncToDataset();
    // The current row as shown (sorted, filtered): the dataset's when one is bound, else the
    // current cell's; -1 when none is shown.
    int shownCurrentRow() const;
    // Makes the row shown at `shownRow` the current one (the dataset's too); false when no
    // such row is shown or the dataset keeps its row.
    bool moveToShownRow(int shownRow);

    QString sortText() const { return m_proxy->sortText(); }
    void setSortText(const QString &sortText) { m_proxy->setSortText(sortText); }
    // Title buttons: a title click sorts. On by default.
    void setTitleButtons(bool on) { m_titleButtons = on; }
    bool titleButtons() const { return m_titleButtons; }
    // A grid with a title menu shows its mark on every title that is not sorted.
    void setTitleMenu(bool on);
    bool titleMenu() const { return m_titleMenu; }
    // The mark of a field's title: its sort direction, else the title-menu mark.
    GridSort::Mark titleMark(const QString &field) const {
        return GridSort::titleMark(sortText(), field, m_titleMenu);
    }
    // A title click: "feld" -> "feld DESC" -> "feld"; with Ctrl "feld" becomes a further key.
    void sortByTitle(const QString &field, bool ctrl);

    QString fieldAt(int column) const { return m_proxy->fieldName(column); }
    // Field names of the data, in data order.
    QStringList fieldNames() const { return m_proxy->fieldNames(); }

    // The column list of the grid's design; empty = every field in data order.
    void setDesignColumns(const GridColumns &columns);
    GridColumns designColumns() const { return m_design; }
    void restoreDesignColumns();
    // The chosen columns with their current widths and order; empty = every field.
    GridColumns columns() const;
    void setColumns(const GridColumns &columns);
    // Fields that the chosen list does not name are shown after the chosen ones (for a
    // grid whose one layout serves data of different tables). Off by default.
    void setShowUnlistedFields(bool on);
    // The columns as shown (the chosen ones, or every field when none is chosen).
    GridColumns shownColumns() const;
    // The width a field's column has or would have.
    int widthOf(const QString &field) const;
    // Fits the shown columns to what they hold (at most maxWidth when > 0), except those
    // whose width the user set, by hand or through a stored layout. A fitted width is
    // not stored as the user's: the layout keeps 0 for it, so it follows the data again.
    void fitColumnsToContents(int maxWidth = 0);

    // Grid layout file (default gridinidatei) and section (configured name, else the
    // window's name followed by the grid's name).
    void setIniFile(const QString &fileName) { m_iniFile = fileName; }
    QString iniFile() const;
    void setIniSection(const QString &section) { m_section = section; }
    QString iniSection() const;
    bool loadLayout();
    bool saveLayout() const;

    // Titles and cells of the rows as shown, for the spreadsheet export: numbers stay
    // numbers, NULL stays NULL, anything else is the text the grid shows.
    void exportData(QStringList *titles, QList<QVariantList> *rows) const;

    // Hands the open cell editor's value to the data and closes the editor; false when
    // none is open.
    bool commitEdit();
    bool isEditorOpen() const { return indexWidget(currentIndex()) != nullptr; }

    // The cell hint shown for a cell whose text does not fit (for tests).
    QLabel *hintWindow() const { return m_hint; }
    bool showCellHint(const QModelIndex &index, const QPoint &globalPos);

signals:
    void titleClicked(const QString &field, Qt::KeyboardModifiers modifiers);
    // A cell editor was left with Enter (its value handed to the data).
    void editorSubmitted();

protected:
    bool viewportEvent(QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void keepUserWidth(const QString &field);
    void onSectionClicked(int logicalIndex);
    void applyColumns();
    GridColumns headerColumns() const;
    GridProxy *m_proxy;
    DBGridHeader *m_header;
    GridColumns m_design;
    GridColumns m_columns;
    QHash<QString, int> m_widths; // lower-case field -> last width
    QSet<QString> m_userWidths;   // lower-case fields whose width the user set
    QSet<QString> m_fitted;       // lower-case fields whose width follows the data
    QString m_iniFile;
    QString m_section;
    bool m_titleButtons = true;
    bool m_titleMenu = false;
    bool m_showUnlisted = false;
    QLabel *m_hint = nullptr;
    GridDelegate *m_delegate = nullptr;
    QPointer<Dataset> m_ds;
    bool m_syncing = false;
    QMetaObject::Connection m_sortConnection;      // title sort -> bound dataset
    QMetaObject::Connection m_sortShownConnection; // dataset's sort -> title marks
    bool m_editByTyping = false; // the row went into edit by a keystroke in a cell
};
