// The floors the countdown is measured against, built with the same
// compiler, flags and Qt: the barest window with a title, and with
// "--text" the same window showing one short line of Japanese, which
// brings in the font stack that any window with text needs.

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QString::fromUtf8("次8:00(あと15分)"));
    window.resize(150, 28);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0) {
        auto* label = new QLabel(QString::fromUtf8("トレイ"), &window);
        label->setGeometry(4, 4, 60, 20);
    }
    window.show();
    return application.exec();
}
