// The yardstick of the peer comparison: a Qt Widgets window of Kestrone's size with a line of
// text and a button, doing nothing. What Kestrone's window costs beyond it is its own.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare Qt window"));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt window"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
    window.resize(640, 480);
    window.show();
    return app.exec();
}
