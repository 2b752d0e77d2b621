// SPDX-License-Identifier: MIT
// The floor of the start-up and memory figures: a bare window of the weighted sheet's size
// with its instruction strip's text in its font, doing only what any Qt Widgets program of
// this kind does to open (an application object, the Fusion style, one shown window).

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Floor"));
    window.setFixedSize(1005, 386);

    auto *label = new QLabel(
        QString::fromUtf8(
            "※左列各欄分數可直接由鍵盤輸入※百分比由右邊各欄更改※各級次分數由下面白色欄位更改※"),
        &window);
    QFont font(QStringLiteral("Noto Sans CJK TC"));
    font.setPixelSize(13);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(362, 210, 538, 18);

    window.show();
    return app.exec();
}
