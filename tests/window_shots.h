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

} // namespace testing
