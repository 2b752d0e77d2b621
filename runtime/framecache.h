// SPDX-License-Identifier: MIT
#pragma once

// Fusion, with the two antialiased pieces a sheet's repaints draw over and over kept as
// pixels: the frame of a text field (PE_PanelLineEdit) and the round indicator of a pick
// button (PE_IndicatorRadioButton). Everything else goes to Fusion unchanged.
//
// A piece is looked up by what Fusion draws it from: its size in device pixels, the option's
// state and frame fields, the colours of the palette's current group and the painter's pen,
// brush and hints. Its antialiased rim blends with whatever lies beneath, so the pixels there
// that depend on the background (found once, by drawing the piece over black and over white)
// are read from the target and are part of the lookup too. A hit copies pixels that Fusion
// drew onto the very same background, so a cached piece is the piece Fusion draws, to the bit.
//
// Only repainting pays for the cache: a piece is drawn directly until a widget paints it a
// second time, so opening a window caches nothing. Targets the cache cannot read exactly (not
// an RGB32 image, a fractional device position, a rotated or scaled painter, a translucent
// brush) are drawn directly.

#include <QProxyStyle>
#include <memory>

namespace runtime {

// A widget that paints what lies beneath its line edit panel (PE_PanelLineEdit) itself, with
// the panel's own painter: FrameCache has it do so just before it draws the panel, which saves
// the widget a painter of its own. rect is the panel's, in the painter's coordinates.
class PaintsBeneathPanel
{
public:
    virtual void PaintBeneathPanel(QPainter &p, const QRect &rect) const = 0;

protected:
    ~PaintsBeneathPanel() = default;
};

class FrameCache : public QProxyStyle
{
    Q_OBJECT
public:
    // Takes ownership of base, as QProxyStyle does.
    explicit FrameCache(QStyle *base);
    ~FrameCache() override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;

    // How many pieces have been drawn from the cache so far.
    quint64 Hits() const;

private:
    struct Store;
    std::unique_ptr<Store> m_store;
};

} // namespace runtime
