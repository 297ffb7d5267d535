// The bare baseline of the program's start: a Qt program that shows a main window of the
// program's size and, once its first showing is handled, gives it a caption with "User:".
#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("VelmoPersonal"));
    window.resize(1100, 750);
    window.show();
    QTimer::singleShot(0, &window, [&window] { window.setWindowTitle(QStringLiteral("VelmoPersonal User: bare")); });
    return app.exec();
}
