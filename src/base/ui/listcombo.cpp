#include "base/ui/listcombo.h"

#include <QAbstractItemView>
#include <QFocusEvent>

void ListCombo::showPopup() {
    if (m_refill)
        m_refill();
    QComboBox::showPopup();
}

void ListCombo::focusInEvent(QFocusEvent *e) {
    // The focus comes back when the popup closes, before the picked entry is applied: a
    // refill then would drop the pick.
    if (m_refill && e->reason() != Qt::PopupFocusReason && !view()->isVisible())
        m_refill();
    QComboBox::focusInEvent(e);
}
