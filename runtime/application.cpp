// SPDX-License-Identifier: MIT
#include "runtime/application.h"

#include "runtime/framecache.h"
#include "runtime/handcursor.xpm"

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

namespace {

// What Qt logs while the application object is being built, held back until it is known
// whether there is a display: without one, Qt's own lines (a plugin that could not connect,
// the plugins there are) would bury the one line that says what is wrong.
struct HeldMessage
{
    QtMsgType type;
    std::string category;
    QString text;
};

std::mutex heldMutex;
std::vector<HeldMessage> held;
const char *noDisplayLine = "";

void HoldMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg) {
        // Qt gives up on its platform: no window can open. Qt would abort (and dump core) once
        // this returns.
        std::fputs(noDisplayLine, stderr);
        std::_Exit(1);
    }
    const std::lock_guard lock(heldMutex);
    held.push_back({type, context.category ? context.category : "", text});
}

// The messages' language: the first of LC_ALL, LC_MESSAGES and LANG that is set.
bool ChineseMessages()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        if (value && *value)
            return std::strncmp(value, "zh_TW", 5) == 0;
    }
    return false;
}

} // namespace

std::unique_ptr<QApplication> CreateApplication(const char *programPath, const char *desktopId)
{
    // Qt keeps the arguments for the application's whole life; argv[0] alone names it (and the
    // window's class).
    const std::string_view id(desktopId);
    static std::string path(programPath && *programPath ? std::string_view(programPath)
                                                        : id.substr(id.rfind('.') + 1));
    static char *arguments[] = {path.data(), nullptr};
    static int count = 1;

    static const std::string line = [] {
        const std::string name = path.substr(path.rfind('/') + 1);
        return ChineseMessages()
                   ? name + "：無法開啟視窗，找不到可用的 X 或 Wayland 顯示器"
                            "（DISPLAY、WAYLAND_DISPLAY）。\n"
                   : name + ": cannot open a window: no X or Wayland display to reach "
                            "(DISPLAY, WAYLAND_DISPLAY).\n";
    }();
    noDisplayLine = line.c_str();

    const QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    auto app = std::make_unique<QApplication>(count, arguments);
    qInstallMessageHandler(previous);

    std::vector<HeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        messages.swap(held);
    }
    for (const HeldMessage &m : messages) {
        if (!previous)
            break;
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        previous(m.type, context, m.text);
    }
    return app;
}

QIcon ProgramIcon(const char *desktopId)
{
    const QString id = QString::fromUtf8(desktopId);
    QIcon compiledIn;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        // Read as the PNG images they are: a reader left to find the format first loads every
        // image plugin installed, to ask each whether it knows the file.
        QImageReader reader(QStringLiteral(":/tallyfen/icons/%1x%1/%2.png").arg(size).arg(id),
                            "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.size() == QSize(size, size))
            compiledIn.addPixmap(QPixmap::fromImage(image));
    }
    return QIcon::fromTheme(id, compiledIn);
}

namespace {

// Sets the program's icon once the first window has painted, then runs what waited for that
// paint: it watches the application's events until the first window is exposed, then leaves.
class IconAfterFirstPaint final : public QObject
{
public:
    explicit IconAfterFirstPaint(const char *desktopId) : m_desktopId(desktopId)
    {
        s_watching = this;
        qApp->installEventFilter(this);
    }
    ~IconAfterFirstPaint() override
    {
        if (s_watching == this)
            s_watching = nullptr;
    }

    // The one watching, while the first paint is still to come.
    static IconAfterFirstPaint *Watching() { return s_watching; }

    void Add(QObject *context, std::function<void()> work)
    {
        m_work.push_back({context, std::move(work)});
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        // A window's first paint is made while its expose is handled; the icon comes in the turn
        // after that, once the paint has gone to the window system.
        const auto *window = qobject_cast<QWindow *>(object);
        if (event->type() == QEvent::Expose && window && window->isExposed() && !m_done) {
            m_done = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                // The paint's requests may still wait in the connection's buffer: they go to
                // the window system before the lookup, not after it.
                QGuiApplication::sync();
                s_watching = nullptr;
                QApplication::setWindowIcon(ProgramIcon(m_desktopId.constData()));
                for (const Work &w : m_work)
                    if (w.context)
                        w.run();
                deleteLater();
            });
        }
        return false;
    }

private:
    struct Work
    {
        QPointer<QObject> context;
        std::function<void()> run;
    };

    static inline IconAfterFirstPaint *s_watching = nullptr;
    QByteArray m_desktopId;
    bool m_done = false;
    std::vector<Work> m_work;
};

} // namespace

void AfterFirstPaint(QObject *context, std::function<void()> work)
{
    if (IconAfterFirstPaint *watching = IconAfterFirstPaint::Watching())
        watching->Add(context, std::move(work));
    else
        QTimer::singleShot(0, context, std::move(work));
}

void SetUpApplication(const char *desktopId)
{
    QGuiApplication::setDesktopFileName(QString::fromUtf8(desktopId));
    new IconAfterFirstPaint(desktopId);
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
