#pragma once
#include <QDialog>

class QAction;
class QTextEdit;
class QToolBar;

// The quick-start window: a fixed short guide ("Kurzanleitung") with its print preview.
class TErsteSchritte : public QDialog {
    Q_OBJECT
public:
    explicit TErsteSchritte(QWidget *parent = nullptr);

    // The guide as rich text.
    static QString kurzanleitung();
    // Print preview of the guide.
    void druckvorschau();

    QToolBar *ToolBar1 = nullptr;
    QAction *actSchliessen = nullptr; // "Fenster schliessen"
    QAction *actDrucken = nullptr;    // "Layout drucken"
    QTextEdit *RichEdit1 = nullptr;
};
