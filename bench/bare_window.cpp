// A bare Qt window of the window's size: the yardstick for the window's memory and idle CPU.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare"));
    w.resize(640, 480);
    w.show();
    return app.exec();
}
