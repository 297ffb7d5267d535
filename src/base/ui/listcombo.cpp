#include "base/ui/listcombo.h"

#include <QAbstractItemView>
#include <QFocusEvent>
#include <QScreen>

void ListCombo::showPopup() {
    if (m_refill)
        m_refill();
    QComboBox::showPopup();
    // Some styles open a long list over the whole height of the screen, and a wide one
    // runs past its edge: the list keeps to maxVisibleItems rows and to the screen.
    QWidget *popup = view()->window();
    if (!popup || popup == window() || !screen())
        return;
    const QRect area = screen()->availableGeometry();
    QRect g = popup->geometry();
    const int row = view()->sizeHintForRow(0);
    if (row > 0 && count() > maxVisibleItems()) {
        const int chrome = g.height() - view()->viewport()->height();
        g.setHeight(qMin(g.height(), chrome + row * maxVisibleItems()));
    }
    g.setWidth(qMin(g.width(), area.width()));
    g.setHeight(qMin(g.height(), area.height()));
    if (g.right() > area.right())
        g.moveRight(area.right());
    if (g.left() < area.left())
        g.moveLeft(area.left());
    if (g.bottom() > area.bottom())
        g.moveBottom(area.bottom());
    if (g.top() < area.top())
        g.moveTop(area.top());
    if (g != popup->geometry())
        popup->setGeometry(g);
}

void ListCombo::focusInEvent(QFocusEvent *e) {
    // Only when the box is entered, not when the focus comes back: when the popup closes,
    // before the picked entry is applied (a refill would drop the pick), and with every
    // activation of the window, also when a message box closes (a read that failed would
    // be told again and again). A click on a box without text opens the popup, which
    // refills.
    const Qt::FocusReason r = e->reason();
    const bool entered = r != Qt::PopupFocusReason && r != Qt::ActiveWindowFocusReason &&
                         (r != Qt::MouseFocusReason || isEditable());
    if (m_refill && entered && !view()->isVisible())
        m_refill();
    QComboBox::focusInEvent(e);
}
