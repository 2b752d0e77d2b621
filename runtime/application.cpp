// SPDX-License-Identifier: MIT
#include "runtime/application.h"

#include "runtime/framecache.h"
#include "runtime/handcursor.xpm"

#include <QFont>
#include <QLibraryInfo>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleFactory>
#include <QTranslator>

namespace runtime {

void SetUpApplication(const char *desktopId)
{
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopId));
    InstallTranslations();
    InstallStyle();
    InstallFontSubstitutions();
}

void InstallFontSubstitutions()
{
    // A Ming (serif) face, a sans face, and a face metric-compatible with Arial.
    QFont::insertSubstitutions(QStringLiteral("新細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing HK"),
                                QStringLiteral("Noto Serif CJK TC")});
    QFont::insertSubstitutions(QStringLiteral("微軟正黑體"),
                               {QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans TC"),
                                QStringLiteral("AR PL UMing TW")});
    QFont::insertSubstitutions(QStringLiteral("Arial"),
                               {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
}

void InstallTranslations()
{
    static QTranslator qtbase;
    if (qtbase.load(QStringLiteral("qtbase_zh_TW"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtbase);
}

void InstallStyle()
{
    QApplication::setStyle(new FrameCache(QStyleFactory::create(QStringLiteral("Fusion"))));
    QPalette p = QApplication::style()->standardPalette();
    QApplication::setPalette(p);
}

const QCursor &HandCursor()
{
    // Hot spot at the tip of the raised index finger.
    static const QCursor cursor(QPixmap(handcursor_xpm), 9, 1);
    return cursor;
}

} // namespace runtime
