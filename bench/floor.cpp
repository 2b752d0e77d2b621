// SPDX-License-Identifier: MIT
// The floor of the start-up and memory figures: a bare window of its sheet's size
// doing only what any Qt Widgets program of this kind does to open (an application object, the
// Fusion style, one shown window), with one label in each font family the sheet shows text
// in, so that the floor loads the font files the sheet cannot do without:
//   floor scorvane    the instruction strip's text in its sans face, and the sheet's captions
//                     in the Ming face every other text of it is in;
//   floor quillmark   the same strip, the sheet's captions in the Ming face, and a total in
//                     the Arial face (Liberation Sans).
// The Ming face alone (uming.ttc) is about 4.6 MiB of resident pages; a floor without it held
// the sheets' peak memory against a program that never reads the face both sheets are drawn in.

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QStyleFactory>
#include <QWidget>
#include <cstdio>
#include <cstring>

namespace {

void AddLabel(QWidget *window, const char *utf8, const QString &family, int pixels, bool bold,
              QRect at)
{
    auto *label = new QLabel(QString::fromUtf8(utf8), window);
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(at);
}

} // namespace

int main(int argc, char *argv[])
{
    const bool quick = argc > 1 && std::strcmp(argv[1], "quillmark") == 0;
    if (argc < 2 || (!quick && std::strcmp(argv[1], "scorvane") != 0)) {
        std::fprintf(stderr, "usage: floor scorvane|quillmark\n");
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    QWidget window;
    window.setWindowTitle(quick ? QStringLiteral("Floor bare quillmark")
                                : QStringLiteral("Floor bare scorvane"));
    // Each sheet's own client area (15075 x 5790 and 5295 x 3165 twips, 15 twips a pixel), so
    // that the floor's window surface is as large as the sheet's.
    window.setFixedSize(quick ? QSize(353, 211) : QSize(1005, 386));

    AddLabel(&window,
             "※左列各欄分數可直接由鍵盤輸入※百分比由右邊各欄更改※各級次分數由下面白色欄位更改※",
             QStringLiteral("Noto Sans CJK TC"), 13, false,
             quick ? QRect(0, 190, 353, 18) : QRect(362, 210, 538, 18));
    AddLabel(&window,
             quick ? "期末考 期中考 平時作業 總成績 清\u3000除 關\u3000閉"
                   : "作 業 1 作 業 2 作 業 3 作 業 4 期中考 期末考 作業平均 學期總分 歸  零",
             QStringLiteral("AR PL UMing TW"), 21, true,
             quick ? QRect(0, 20, 353, 30) : QRect(10, 20, 900, 30));
    if (quick)
        AddLabel(&window, "82.4", QStringLiteral("Liberation Sans"), 24, true,
                 QRect(10, 100, 200, 30));

    window.show();
    return app.exec();
}
