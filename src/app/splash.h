#pragma once
#include <QWidget>

class QLabel;

// The splash window of the start-up road: a picture, the step text and the percentage.
class Tsplash : public QWidget {
    Q_OBJECT
public:
    explicit Tsplash(QWidget *parent = nullptr);
    QLabel *splashlabel = nullptr;
    QLabel *Label4 = nullptr;
};
