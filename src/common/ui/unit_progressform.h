#pragma once
// Progress of a longer file job (the quick backup at exit).
#include <QDialog>

class QLabel;
class QProgressBar;

class Tprogressform : public QDialog {
    Q_OBJECT
public:
    explicit Tprogressform(QWidget *parent = nullptr);
    // 0 ... 100; painted at once.
    void setPosition(int percent);

    QLabel *Label1 = nullptr;
    QProgressBar *AdvProgressBar1 = nullptr;
    QLabel *Label2 = nullptr;
};
