/*
 * Holds the helpers that windows call on their DBGrids, each a thin wrapper that does nothing (or
 * returns false or None) for a null grid. The export, column-chooser and filter helpers open a
 * dialog, act on the grid or its GridProxy according to the dialog's result, and for columns save
 * the layout afterwards. keepGridLayouts installs one filter per window that loads every child
 * grid's layout when the window is shown and saves it when hidden. The record-key part maps each
 * RecordKey to its key sequences and German key names in one table, which tooltips, QAction
 * shortcuts and QShortcut objects all read.
 */
#include "common/ui/gridhelpers.h"

#include "base/session.h"
#include "base/paths.h"
#include "common/ui/dbgrid.h"
#include "base/ui/msgbox.h"
#include "base/ui/openfile.h"
#include "common/ui/unit_gridconfig.h"
#include "common/ui/unit_gridfilter.h"
#include "data/dataset.h"
#include "platform/sylk.h"

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QShortcut>
#include <QToolButton>
#include <algorithm>

namespace TGF {

GridSort::Mark wwgridtitel(const DBGrid *tempgrid, const QString &Field) {
    return tempgrid ? tempgrid->titleMark(Field) : GridSort::Mark::None;
}

bool wwgridexcelexport(DBGrid *tempgrid, const QString &Dateiname) {
    if (!tempgrid)
        return false;
    QString name = Msg::getSaveFileName(tempgrid, QStringLiteral("Speichern unter"), Paths::join(session().programmpfad(), Dateiname),
                                        QStringLiteral("Excel-Dateien (*.xls)"));
    // An empty name means the user cancelled the file dialog.
    if (name.isEmpty())
        return false;
    // A name typed without an extension gets ".xls"; a name with any other extension is kept as
    // typed.
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".xls");
    QStringList titles;
    QList<QVariantList> rows;
    tempgrid->exportData(&titles, &rows);
    QString error;
    if (!Sylk::write(name, titles, rows, &error)) {
        Msg::error(tempgrid, QStringLiteral("Die Exportdatei \"%1\" konnte nicht geschrieben werden:\n%2")
                                 .arg(name, error));
        return false;
    }
    // The return value is true once the file is written, whether or not the user chooses to open
    // it.
    if (Msg::question(tempgrid, QStringLiteral("Exportdatei öffnen")))
        Msg::openFile(tempgrid, name);
    return true;
}

void wwgridconfig(DBGrid *tempgrid) {
    if (!tempgrid)
        return;
    // Offers every data field with the width its column has or would have, its title and its
    // read-only flag, so the dialog can show fields that are not currently chosen.
    GridColumns available;
    for (const QString &f : tempgrid->fieldNames())
        available << GridColumn{f, tempgrid->widthOf(f), tempgrid->proxy()->title(f), tempgrid->proxy()->isReadOnly(f)};
    TGridConfig dlg(available, tempgrid->columns(), tempgrid);
    const int r = dlg.exec();
    if (r == QDialog::Accepted) {
        GridColumns chosen = dlg.chosenColumns();
        // Each chosen column's title is taken again from the proxy, so the grid always shows the
        // proxy's titles.
        for (GridColumn &c : chosen)
            c.title = tempgrid->proxy()->title(c.field);
        tempgrid->setColumns(chosen);
    } else if (r == TGridConfig::Defaults) {
        tempgrid->restoreDesignColumns();
    }
    // Runs for every dialog result, including cancel, so even an unchanged layout is written.
    tempgrid->saveLayout();
}

bool wwgridfilter(DBGrid *tempgrid) {
    if (!tempgrid)
        return false;
    TGridFilter dlg(tempgrid, tempgrid);
    const int r = dlg.exec();
    // Read after the dialog has closed but before its result is applied, so the return value
    // compares the filter as applied with the one in force at that moment; cancelling returns
    // false.
    const QHash<QString, QString> before = tempgrid->proxy()->filter();
    if (r == QDialog::Accepted)
        tempgrid->proxy()->setFilter(dlg.filter());
    else if (r == TGridFilter::Cleared)
        tempgrid->proxy()->setFilter({});
    return tempgrid->proxy()->filter() != before;
}

void wwgridautosize(DBGrid *tempgrid, int maxWidth) {
    if (tempgrid)
        tempgrid->fitColumnsToContents(maxWidth);
}

namespace {
class LayoutKeeper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *obj, QEvent *ev) override {
        auto *w = qobject_cast<QWidget *>(obj);
        // Show and Hide events that the window system sends (for example on minimising or
        // restoring) are spontaneous and skipped, so only show, hide or close done by the program
        // load or save layouts.
        if (!w || ev->spontaneous())
            return false;
        if (ev->type() == QEvent::Show)
            for (DBGrid *g : w->findChildren<DBGrid *>())
                g->loadLayout();
        else if (ev->type() == QEvent::Hide)
            for (DBGrid *g : w->findChildren<DBGrid *>())
                g->saveLayout();
        // Never consumes the event, so the window handles Show and Hide as usual.
        return false;
    }
};
} // namespace

void keepGridLayouts(QWidget *window) {
    // The property marks a window that already has a keeper, so a second call does not add a
    // second filter that would load and save every grid twice.
    if (!window || window->property("velmoGridLayouts").toBool())
        return;
    window->setProperty("velmoGridLayouts", true);
    // The keeper is parented to the window and is destroyed with it.
    window->installEventFilter(new LayoutKeeper(window));
}

const std::array<NavStep, 4> &navSteps() {
    static const std::array<NavStep, 4> steps = {{{"|<", "Erster Datensatz", "Erster", -2},
                                                  {"<", "Vorheriger Datensatz", "Zurueck", -1},
                                                  {">", "Nächster Datensatz", "Vor", 1},
                                                  {">|", "Letzter Datensatz", "Letzter", 2}}};
    return steps;
}

void addNavButtons(QWidget *parent, QBoxLayout *bar, const QString &prefix,
                   const std::function<void(int)> &go, QWidget *scope) {
    for (const NavStep &n : navSteps()) {
        auto *b = new QToolButton(parent);
        b->setObjectName(prefix + QLatin1String(n.name));
        b->setText(QString::fromUtf8(n.text));
        b->setToolTip(QString::fromUtf8(n.hint));
        b->setAutoRaise(true);
        const int step = n.step;
        // The step is copied into the lambda, and the parent as context object ends the connection
        // when the parent is destroyed.
        QObject::connect(b, &QToolButton::clicked, parent, [go, step] { go(step); });
        // The buttons' keys are scoped to `scope` (or `parent`), so several navigation bars in one
        // window each react only while the focus is within their own area.
        setRecordKeys(b, stepKey(step), scope ? scope : parent);
        bar->addWidget(b);
    }
}

namespace {
struct KeyText {
    RecordKey key;
    QList<QKeySequence> keys;
    const char *text;
};
const QList<KeyText> &keyTable() {
    static const QList<KeyText> table = {
        {RecordKey::New, {QKeySequence(Qt::Key_Insert), QKeySequence(Qt::CTRL | Qt::Key_N)}, "Einfg, Strg+N"},
        {RecordKey::Save, {QKeySequence(Qt::CTRL | Qt::Key_S)}, "Strg+S"},
        {RecordKey::Cancel, {QKeySequence(Qt::Key_Escape)}, "Esc"},
        {RecordKey::Delete, {QKeySequence(Qt::CTRL | Qt::Key_Delete)}, "Strg+Entf"},
        {RecordKey::First, {QKeySequence(Qt::CTRL | Qt::Key_Home)}, "Strg+Pos1"},
        {RecordKey::Prior, {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}, "Strg+Bild auf"},
        {RecordKey::Next, {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, "Strg+Bild ab"},
        {RecordKey::Last, {QKeySequence(Qt::CTRL | Qt::Key_End)}, "Strg+Ende"},
        {RecordKey::Print, {QKeySequence(Qt::CTRL | Qt::Key_P)}, "Strg+P"},
    };
    return table;
}
const KeyText &keyText(RecordKey key) {
    for (const KeyText &k : keyTable())
        if (k.key == key)
            return k;
    // A key that has no entry in the table gets the first entry's keys and text.
    return keyTable().front();
}
} // namespace

QList<QKeySequence> recordKeys(RecordKey key) {
    return keyText(key).keys;
}

RecordKey stepKey(int step) {
    // Any step other than -2, -1 or 1 (for example 2) gives Last.
    return step == -2   ? RecordKey::First
           : step == -1 ? RecordKey::Prior
           : step == 1  ? RecordKey::Next
                        : RecordKey::Last;
}

QString hintWithKeys(const QString &hint, RecordKey key) {
    const QString keys = QString::fromUtf8(keyText(key).text);
    // For example "Übernehmen" with Save gives "Übernehmen (Strg+S)"; an empty hint gives just
    // "Strg+S".
    return hint.isEmpty() ? keys : QStringLiteral("%1 (%2)").arg(hint, keys);
}

void setRecordKeys(QAction *action, RecordKey key, QWidget *scope) {
    if (!action)
        return;
    action->setToolTip(hintWithKeys(action->toolTip(), key));
    if (!scope) {
        // Without a scope the action itself carries the keys, so they work wherever the action's
        // own shortcut context allows.
        action->setShortcuts(recordKeys(key));
        return;
    }
    // With a scope, one QShortcut is made per key sequence, and WidgetWithChildrenShortcut limits
    // it to focus inside `scope`; each fires the action's trigger.
    for (const QKeySequence &seq : recordKeys(key)) {
        auto *sc = new QShortcut(seq, scope);
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(sc, &QShortcut::activated, action, &QAction::trigger);
    }
}

void setRecordKeys(QAbstractButton *button, RecordKey key, QWidget *scope) {
    if (!button)
        return;
    button->setToolTip(hintWithKeys(button->toolTip(), key));
    for (const QKeySequence &seq : recordKeys(key)) {
        auto *sc = new QShortcut(seq, scope ? scope : button->window());
        sc->setContext(Qt::WidgetWithChildrenShortcut);
        // The button is the lambda's context, so the connection ends with it; a disabled button is
        // never clicked by a key.
        QObject::connect(sc, &QShortcut::activated, button, [button] {
            if (button->isEnabled())
                button->click();
        });
    }
}

int navTarget(int step, int current, int count) {
    if (count == 0)
        return -1;
    // Worked examples: step 1 with current 4 and count 5 gives 5, clamped to 4; step -1 with
    // current -1 gives -2, clamped to 0; step 2 gives count - 1.
    const int i = step == -2 ? 0 : step == 2 ? count - 1 : current + step;
    return std::clamp(i, 0, count - 1);
}

void confirmDelete(QWidget *parent, Dataset *ds) {
    // With no current row nothing is asked; a failed remove shows the dataset's last error.
    if (ds->currentRow() < 0 || !Msg::question(parent, QStringLiteral("Datensatz löschen?")))
        return;
    if (!ds->remove())
        Msg::error(parent, ds->lastError());
}

void showFailure(QWidget *parent, const Dataset *ds) {
    // A rule's refusal is shown only as information, while any other failure is shown as an error.
    if (ds->lastErrorRefused())
        Msg::information(parent, ds->lastError());
    else
        Msg::error(parent, ds->lastError());
}

} // namespace TGF
