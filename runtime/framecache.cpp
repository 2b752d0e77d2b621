// SPDX-License-Identifier: MIT
#include "runtime/framecache.h"

#include <QAbstractSpinBox>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QStyleOption>
#include <QVarLengthArray>
#include <QWidget>
#include <array>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace runtime {

namespace {

// Far more than two sheets need (a few hundred kilobytes at scale 2); past it everything is
// dropped and cached again as it is repainted.
constexpr qsizetype BudgetBytes = 4 << 20;
constexpr std::size_t MaxPieces = 1024;
// Backgrounds kept for one piece; a text field has one, the window colour or its frame's.
constexpr std::size_t BackgroundsPerPiece = 4;

// What Fusion draws a piece from, as words; unused words stay zero.
using Key = std::array<quint32, 64>;

struct KeyHash
{
    std::size_t operator()(const Key &k) const noexcept { return qHashBits(k.data(), sizeof k); }
};

class KeyWriter
{
public:
    explicit KeyWriter(Key &key) : m_key(key) { m_key.fill(0); }

    void Word(quint32 w) { m_key[m_next++] = w; }
    void Real(qreal v)
    {
        quint64 bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        Word(quint32(bits));
        Word(quint32(bits >> 32));
    }
    // Only plain RGB colours: their 16-bit components and alpha are all Fusion computes with.
    // A colour held another way (HSV, HSL, CMYK, extended RGB) leaves its piece uncached.
    bool Colour(const QColor &c)
    {
        if (!c.isValid() || c.toRgb() != c)
            return false;
        const quint64 v = c.rgba64();
        Word(quint32(v));
        Word(quint32(v >> 32));
        return true;
    }

private:
    Key &m_key;
    std::size_t m_next = 0;
};

bool MakeKey(Key &key, QStyle::PrimitiveElement element, const QStyleOption *option,
             const QPainter *painter, QSize size, qreal dpr)
{
    KeyWriter k(key);
    k.Word(element);
    k.Word(size.width());
    k.Word(size.height());
    k.Real(dpr);
    k.Word(option->state.toInt());
    k.Word(option->direction);
    if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option)) {
        k.Word(frame->lineWidth);
        k.Word(frame->midLineWidth);
        k.Word(frame->features.toInt());
        k.Word(frame->frameShape);
    }
    k.Word(painter->renderHints().toInt());

    const QPen &pen = painter->pen();
    if (pen.brush().style() != Qt::SolidPattern || !k.Colour(pen.color()))
        return false;
    k.Real(pen.widthF());
    k.Word(pen.style());
    k.Word(pen.capStyle());
    k.Word(pen.joinStyle());
    k.Word(pen.isCosmetic());

    const QBrush &brush = painter->brush();
    k.Word(brush.style());
    if (brush.style() == Qt::SolidPattern) {
        if (!k.Colour(brush.color()))
            return false;
    } else if (brush.style() != Qt::NoBrush) {
        return false;
    }

    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        if (r == QPalette::NoRole)
            continue;
        const QBrush &b = option->palette.brush(static_cast<QPalette::ColorRole>(r));
        if (b.style() != Qt::SolidPattern || !k.Colour(b.color()))
            return false;
    }
    return true;
}

// Draws the piece with Fusion onto canvas, which holds the device pixels under the option's
// rectangle, in a painter set up as the target's.
void Render(const QStyle *base, QStyle::PrimitiveElement element, const QStyleOption *option,
            const QPainter *like, const QWidget *widget, QImage &canvas, qreal dpr)
{
    canvas.setDevicePixelRatio(dpr);
    QPainter p(&canvas);
    p.setRenderHints(p.renderHints(), false);
    p.setRenderHints(like->renderHints());
    p.setPen(like->pen());
    p.setBrush(like->brush());
    p.setFont(like->font());
    p.setLayoutDirection(like->layoutDirection());
    p.translate(-QPointF(option->rect.topLeft()));
    base->drawPrimitive(element, option, &p, widget);
}

bool Cacheable(QStyle::PrimitiveElement element, const QWidget *widget)
{
    switch (element) {
    case QStyle::PE_IndicatorRadioButton:
        return true;
    case QStyle::PE_PanelLineEdit:
        // Fusion leaves the panel of a spin box's edit to the spin box: the same option
        // draws differently there.
        return !(widget && qobject_cast<const QAbstractSpinBox *>(widget->parentWidget()));
    default:
        return false;
    }
}

} // namespace

struct FrameCache::Store
{
    // The target's pixels at a piece's rim: a few dozen.
    using Rim = QVarLengthArray<QRgb, 128>;

    struct Background
    {
        Rim beneath;
        QImage pixels; // the piece drawn over them
    };

    struct Piece
    {
        // Until a widget paints the piece a second time, only who painted it first.
        bool seen = false;
        const QWidget *firstWidget = nullptr;
        bool built = false;
        // The device pixels, relative to the piece, whose result depends on the background.
        std::vector<QPoint> rim;
        std::vector<Background> backgrounds;
        std::size_t replace = 0; // the background a new one replaces once all places are taken
    };

    std::unordered_map<Key, Piece, KeyHash> pieces;
    qsizetype bytes = 0;
    quint64 hits = 0;

    bool Draw(const QStyle *base, PrimitiveElement element, const QStyleOption *option,
              QPainter *painter, const QWidget *widget);
    void Build(Piece &piece, const QStyle *base, PrimitiveElement element,
               const QStyleOption *option, const QPainter *painter, const QWidget *widget,
               QSize size, qreal dpr);
};

void FrameCache::Store::Build(Piece &piece, const QStyle *base, PrimitiveElement element,
                              const QStyleOption *option, const QPainter *painter,
                              const QWidget *widget, QSize size, qreal dpr)
{
    // Every blend the raster engine does is non-decreasing in the colour it blends onto, one
    // channel at a time; so a pixel that comes out the same over black and over white comes
    // out the same over any background, and the others make up the rim.
    QImage black(size, QImage::Format_RGB32);
    black.fill(0xff000000u);
    QImage white(size, QImage::Format_RGB32);
    white.fill(0xffffffffu);
    Render(base, element, option, painter, widget, black, dpr);
    Render(base, element, option, painter, widget, white, dpr);
    for (int y = 0; y < size.height(); ++y) {
        const auto *b = reinterpret_cast<const QRgb *>(black.constScanLine(y));
        const auto *w = reinterpret_cast<const QRgb *>(white.constScanLine(y));
        for (int x = 0; x < size.width(); ++x)
            if (b[x] != w[x])
                piece.rim.emplace_back(x, y);
    }
    piece.built = true;
    bytes += qsizetype(piece.rim.size() * sizeof(QPoint));
}

bool FrameCache::Store::Draw(const QStyle *base, PrimitiveElement element,
                             const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    const QPaintEngine *engine = painter->paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage &target = *static_cast<const QImage *>(device);
    if (target.format() != QImage::Format_RGB32 || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;

    // The piece must land on whole device pixels, unscaled but for the device pixel ratio.
    const qreal dpr = target.devicePixelRatio();
    const QTransform t = painter->deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != dpr || t.m22() != dpr)
        return false;
    const QRectF mapped = t.mapRect(QRectF(option->rect));
    const QRect at(qRound(mapped.x()), qRound(mapped.y()), qRound(mapped.width()),
                   qRound(mapped.height()));
    if (QRectF(at) != mapped || at.isEmpty() || !target.rect().contains(at))
        return false;

    Key key;
    if (!MakeKey(key, element, option, painter, at.size(), dpr))
        return false;
    auto it = pieces.find(key);
    if (it == pieces.end()) {
        if (pieces.size() >= MaxPieces) {
            pieces.clear();
            bytes = 0;
        }
        it = pieces.try_emplace(key).first;
    }
    Piece &piece = it->second;
    if (!piece.built) {
        if (!piece.seen || piece.firstWidget != widget) {
            piece.seen = true;
            piece.firstWidget = widget;
            return false;
        }
        Build(piece, base, element, option, painter, widget, at.size(), dpr);
    }

    Rim beneath(qsizetype(piece.rim.size()));
    const auto *origin = reinterpret_cast<const QRgb *>(target.constScanLine(at.y())) + at.x();
    const qsizetype stride = target.bytesPerLine() / qsizetype(sizeof(QRgb));
    for (std::size_t i = 0; i < piece.rim.size(); ++i)
        beneath[qsizetype(i)] = origin[piece.rim[i].y() * stride + piece.rim[i].x()];

    const Background *found = nullptr;
    for (const Background &b : piece.backgrounds) {
        if (b.beneath == beneath) {
            found = &b;
            ++hits;
            break;
        }
    }
    if (!found) {
        // Fusion draws the piece onto a copy of what lies under it now.
        QImage pixels = target.copy(at);
        Render(base, element, option, painter, widget, pixels, dpr);
        const qsizetype cost = pixels.sizeInBytes() + beneath.size() * qsizetype(sizeof(QRgb));
        if (bytes + cost > BudgetBytes) {
            pieces.clear();
            bytes = 0;
            painter->drawImage(QPointF(option->rect.topLeft()), pixels);
            return true;
        }
        bytes += cost;
        Background b{std::move(beneath), std::move(pixels)};
        if (piece.backgrounds.size() < BackgroundsPerPiece) {
            piece.backgrounds.push_back(std::move(b));
            found = &piece.backgrounds.back();
        } else {
            Background &old = piece.backgrounds[piece.replace];
            bytes -= old.pixels.sizeInBytes() + old.beneath.size() * qsizetype(sizeof(QRgb));
            old = std::move(b);
            found = &old;
            piece.replace = (piece.replace + 1) % BackgroundsPerPiece;
        }
    }
    painter->drawImage(QPointF(option->rect.topLeft()), found->pixels);
    return true;
}

FrameCache::FrameCache(QStyle *base) : QProxyStyle(base), m_store(std::make_unique<Store>()) {}

FrameCache::~FrameCache() = default;

quint64 FrameCache::Hits() const
{
    return m_store->hits;
}

void FrameCache::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    if (element == PE_PanelLineEdit)
        if (const auto *beneath = dynamic_cast<const PaintsBeneathPanel *>(widget))
            beneath->PaintBeneathPanel(*painter, option->rect);
    if (Cacheable(element, widget) && m_store->Draw(baseStyle(), element, option, painter, widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

} // namespace runtime
