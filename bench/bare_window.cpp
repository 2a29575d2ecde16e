// A bare Qt window of the window's size with a line of text and a button: the yardstick for
// the window's memory and idle CPU.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare"));
    auto* layout = new QVBoxLayout(&w);
    layout->addWidget(new QLabel(QStringLiteral("A bare window"), &w));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &w));
    w.resize(640, 480);
    w.show();
    return app.exec();
}
