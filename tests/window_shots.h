// SPDX-License-Identifier: MIT
#pragma once
// A window's pixels after each of a list of steps, as they stand in the backing store and
// grabbed afresh, and where two such pictures first differ.

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

namespace testing {

struct Shot
{
    QString step;
    QImage screen; // the backing store
    QImage grab;   // QWidget::grab, every widget painted again
};

template <class Form>
using Steps = std::vector<std::pair<const char *, std::function<void(Form &)>>>;

// Repaints a corner and the middle of the window, across the lines and shapes drawn on it, as
// when another window moves off it.
template <class Form> void Uncover(Form &f)
{
    f.update(QRect(4, 4, f.width() / 4, f.height() / 4));
    f.update(QRect(f.width() / 3, f.height() / 4, f.width() / 3, f.height() / 2));
}

inline Shot Take(const char *step, QWidget &window)
{
    QApplication::processEvents();
    QPaintDevice *device = window.backingStore()->paintDevice();
    QImage screen;
    if (device && device->devType() == QInternal::Image)
        screen = static_cast<QImage *>(device)->copy();
    return {QString::fromLatin1(step), screen, window.grab().toImage()};
}

// Empty when the images are the same to the bit, else where they first differ.
inline QString Difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.devicePixelRatio() != b.devicePixelRatio())
        return QStringLiteral("size %1x%2 against %3x%4")
            .arg(a.width())
            .arg(a.height())
            .arg(b.width())
            .arg(b.height());
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if (x.pixel(c, r) != y.pixel(c, r))
                return QStringLiteral("pixel (%1, %2): %3 against %4")
                    .arg(c)
                    .arg(r)
                    .arg(x.pixel(c, r), 8, 16)
                    .arg(y.pixel(c, r), 8, 16);
    return {};
}

// Empty when two runs of the same steps, drawn two ways, match: at each step the screen and the
// fresh grab the same in both, and the first run's screen what painting its window afresh
// gives (its repaints left nothing behind). Else the first step and picture that differ.
inline QString RunsDiffer(const std::vector<Shot> &a, const std::vector<Shot> &b)
{
    if (a.empty() || a.size() != b.size())
        return QStringLiteral("the window never became active");
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].screen.isNull())
            return a[i].step + QStringLiteral(": nothing on the screen");
        if (const QString d = Difference(a[i].screen, b[i].screen); !d.isEmpty())
            return a[i].step + QStringLiteral(", screen: ") + d;
        if (const QString d = Difference(a[i].grab, b[i].grab); !d.isEmpty())
            return a[i].step + QStringLiteral(", grab: ") + d;
        if (const QString d = Difference(a[i].screen, a[i].grab); !d.isEmpty())
            return a[i].step + QStringLiteral(", screen against grab: ") + d;
    }
    return {};
}

} // namespace testing
