#pragma once
// Driving widgets the way a person does.
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QtTest>
#include <functional>

namespace VelmoTest {

// Runs `act` on the next modal dialog once it is shown.
inline void onModal(std::function<void(QDialog *)> act) {
    QTimer::singleShot(0, [act] {
        for (int i = 0; i < 200; ++i) {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                act(d);
                return;
            }
            QTest::qWait(10);
        }
        QFAIL("no dialog");
    });
}

// While it lives, answers each modal dialog with the object name once it shows, by `act`
// (which types and presses Enter or Esc as a person does). A dialog that stays open after
// `act` (its own check refused the entry) is left to the test.
class Answering {
public:
    Answering(const QString &name, std::function<void(QDialog *)> act) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, name, act] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || d->objectName() != name || d == m_last)
                return;
            m_last = d;
            ++m_count;
            act(d);
        });
        m_timer.start();
    }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    QPointer<QDialog> m_last;
    int m_count = 0;
};

// Selects what the field holds and types the text over it, as a person does.
inline void typeOver(QWidget *field, const QString &text) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}

// The last top-level window of the type (a kept window the main window made), or null.
template <typename T> T *topLevel() {
    T *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<T *>(w))
            found = t;
    return found;
}

// Clicks the tool-bar button of the action in the window; false when no bar shows it.
inline bool clickToolButton(QWidget *window, QAction *a) {
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        if (QWidget *b = a ? bar->widgetForAction(a) : nullptr) {
            QTest::mouseClick(b, Qt::LeftButton);
            return true;
        }
    return false;
}

// Clicks the box, then the entry with the given text in its open popup. Returns false when
// the popup did not open or holds no such entry.
inline bool pickFromPopup(QComboBox *box, const QString &text, int column = -1) {
    box->setFocus(Qt::TabFocusReason);
    // An editable box opens its popup from the arrow only.
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    opt.editable = box->isEditable();
    const QRect arrow = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, arrow.isValid() ? arrow.center() : box->rect().center());
    QAbstractItemView *view = box->view();
    if (!QTest::qWaitFor([view] { return view->isVisible(); }, 2000))
        return false;
    const int col = column < 0 ? box->modelColumn() : column;
    int row = -1;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        if (view->model()->index(r, col).data().toString() == text)
            row = r;
    if (row < 0) {
        box->hidePopup();
        return false;
    }
    const QModelIndex index = view->model()->index(row, col);
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseMove(view->viewport(), at);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
    const bool closed = QTest::qWaitFor([view] { return !view->isVisible(); }, 2000);
    QCoreApplication::processEvents();
    return closed;
}

// Titles of a grid's shown columns that their sections cut (room for the sort mark
// included); empty when every title fits.
inline QStringList cutTitles(QTableView *grid) {
    QHeaderView *h = grid->horizontalHeader();
    const int room = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h) + 14;
    QStringList cut;
    for (int c = 0; c < h->count(); ++c) {
        const QString title = grid->model()->headerData(c, Qt::Horizontal).toString();
        if (!h->isSectionHidden(c) && h->sectionSize(c) < h->fontMetrics().horizontalAdvance(title) + room)
            cut << title;
    }
    return cut;
}

// Texts a number field must refuse whatever its column: no finite number, exponents,
// a dangling decimal comma, more digits than any column holds, a hex prefix.
inline QStringList hostileNumberTexts() {
    return {QStringLiteral("inf"),       QStringLiteral("-inf"), QStringLiteral("NaN"),
            QStringLiteral("1e5"),       QStringLiteral("1,5e3"), QStringLiteral("5,"),
            QStringLiteral("99999999999999999999"), QStringLiteral("9007199254740993"), QStringLiteral("0x10")};
}

} // namespace VelmoTest
