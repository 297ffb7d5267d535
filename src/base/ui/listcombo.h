#pragma once
// A combo box whose entries are read afresh from their source when the user comes to it.
#include <QComboBox>
#include <functional>

class ListCombo : public QComboBox {
    Q_OBJECT
public:
    explicit ListCombo(QWidget *parent = nullptr) : QComboBox(parent) {}
    // Called before the popup opens and when the box is entered (not when the focus comes
    // back with its window's activation); it keeps the current text.
    void setRefill(std::function<void()> refill) { m_refill = std::move(refill); }
    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent *e) override;

private:
    std::function<void()> m_refill;
};
