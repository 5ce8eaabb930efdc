#include "pingchart.h"

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QHash>
#include <QStaticText>
#include <QVarLengthArray>

#include <climits>
#include <cmath>
#include <limits>
#include <utility>

namespace ChartTicks {

double niceStep(double span, int maxTicks)
{
    if (span <= 0 || maxTicks < 1)
        return 1;
    const double raw = span / maxTicks;
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : { 1.0, 2.0, 5.0, 10.0 })
        if (m * mag >= raw)
            return m * mag;
    return 10 * mag;
}

int timeStepSeconds(double spanSeconds, int maxTicks)
{
    static constexpr int steps[]
        = { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400 };
    maxTicks = std::max(1, maxTicks);
    for (int s : steps)
        if (spanSeconds / s <= maxTicks)
            return s;
    return 86400;
}

} // namespace ChartTicks

TPingChart::TPingChart(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QDateTime TPingChart::XValue(int index) const
{
    return QDateTime::fromMSecsSinceEpoch(m_points.at(index).x);
}

void TPingChart::changed()
{
    // A result changes the points and the maximum in one go: one update for all of it. The
    // next paint takes whatever changed meanwhile; the left axis is left as it is on screen
    // unless the maximum or the size moved it.
    if (m_kept.valid && m_kept.size == size() && effectiveMaximum() == m_kept.maxY) {
        if (m_pending == Pending::None) {
            m_pending = Pending::Rest;
            update(m_kept.rest);
        }
    } else if (m_pending != Pending::All) {
        m_pending = Pending::All;
        update();
    }
}

void TPingChart::AddXY(const QDateTime &x, double y, const QColor &colour)
{
    m_points.append({ x.toMSecsSinceEpoch(), y, colour.rgb() });
    changed();
}

void TPingChart::Delete(int index)
{
    m_points.remove(index);
    changed();
}

void TPingChart::Clear()
{
    m_points.clear();
    changed();
}

void TPingChart::SetLeftAutomaticMaximum(bool on)
{
    if (on == m_leftAutoMax)
        return;
    m_leftAutoMax = on;
    changed();
}

void TPingChart::SetLeftMaximum(double maximum)
{
    if (maximum == m_leftMax)
        return;
    m_leftMax = maximum;
    changed();
}

void TPingChart::SetCornerWidgets(QWidget *topLeft, QWidget *bottomLeft)
{
    m_topLeft = topLeft;
    m_bottomLeft = bottomLeft;
    placeCorners();
}

void TPingChart::placeCorners()
{
    if (m_topLeft)
        m_topLeft->move(0, 0);
    if (m_bottomLeft)
        m_bottomLeft->move(0, std::max(0, height() - m_bottomLeft->height()));
}

void TPingChart::resizeEvent(QResizeEvent *)
{
    placeCorners();
}

void TPingChart::changeEvent(QEvent *e)
{
    // Qt repaints the whole widget for these; the axis is laid out anew.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange)
        m_kept.valid = false;
    QWidget::changeEvent(e);
}

double TPingChart::effectiveMaximum() const
{
    double maxY = m_leftMax;
    if (m_leftAutoMax) {
        maxY = 0;
        for (const Point &p : m_points)
            maxY = std::max(maxY, p.y);
    }
    return maxY > 0 ? maxY : 1;
}

void TPingChart::paintEvent(QPaintEvent *e)
{
    QPainter p(this);
    // Only a paint into the window's backing store stays on screen; a grab of the widget
    // paints elsewhere and leaves what the screen holds, and the update it awaits, alone.
    QBackingStore *store = backingStore();
    const bool onScreen = store && p.paintEngine() && p.paintEngine()->paintDevice() == store->paintDevice();
    if (onScreen)
        m_pending = Pending::None;
    p.setFont(font());
    draw(p, e->region(), onScreen);
}

void TPingChart::Draw(QPainter &p)
{
    draw(p, QRegion(rect()), false);
}

namespace {
constexpr qreal kMarkRadius = 1.8;
constexpr qint64 kDayMs = 86400000;

// A point's colour as drawn: dark colours (the reply green) are lightened on a dark
// background so that the series stays readable in a dark look.
QRgb readableOn(QRgb colour, const QColor &base)
{
    const QColor c = QColor::fromRgb(colour);
    return base.lightness() < 128 && c.lightness() < 100 ? c.lighter(170).rgb() : colour;
}

// readableOn for one paint: a series has two or three colours, each worked out once.
class ReadableColours
{
public:
    explicit ReadableColours(const QColor &base)
        : m_base(base)
    {
    }
    QRgb operator()(QRgb colour)
    {
        for (int i = 0; i < m_used; ++i)
            if (m_from[i] == colour)
                return m_to[i];
        const QRgb to = readableOn(colour, m_base);
        if (m_used < kSlots) {
            m_from[m_used] = colour;
            m_to[m_used++] = to;
        }
        return to;
    }

private:
    static constexpr int kSlots = 4;
    QColor m_base;
    QRgb m_from[kSlots] {}, m_to[kSlots] {};
    int m_used = 0;
};

const QPixmap &pointMark(QRgb colour, qreal dpr)
{
    static QHash<QPair<QRgb, int>, QPixmap> cache;
    const QPair<QRgb, int> key(colour, int(dpr * 100));
    auto it = cache.find(key);
    if (it == cache.end()) {
        const int side = int(std::ceil(2 * kMarkRadius * dpr));
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(dpr);
        QPainter mp(&pm);
        mp.setRenderHint(QPainter::Antialiasing, true);
        mp.setPen(Qt::NoPen);
        mp.setBrush(QColor::fromRgb(colour));
        mp.drawEllipse(QPointF(kMarkRadius, kMarkRadius), kMarkRadius, kMarkRadius);
        it = cache.insert(key, pm);
    }
    return *it;
}

// What the labels of one font need, laid out once: tick labels repeat from frame to frame
// and from second to second. Shared by every chart of the program, and bounded.
struct FontTexts
{
    QFont font;
    int height = 0;
    int timeWidth = 0; // "00:00:00"
    QHash<QString, QStaticText> texts;
    QHash<int, QStaticText> times; // "h:mm:ss" by second of the day
    // Time labels drawn on the background, by second of the day, for one background, text
    // colour, pixel ratio and image format at a time.
    struct TimeImage
    {
        double fraction; // of a pixel, right of the image's place, where the text starts
        QImage image;
    };
    QHash<int, TimeImage> timeImages;
    QRgb imagesBase = 0, imagesPen = 0;
    int imagesRatio = 0;
    QImage::Format imagesFormat = QImage::Format_Invalid;
};

QStaticText prepared(const QFont &font, const QString &text)
{
    QStaticText st(text);
    st.setTextFormat(Qt::PlainText);
    st.prepare(QTransform(), font);
    return st;
}

FontTexts &fontTexts(const QFont &font)
{
    static FontTexts cache;
    if (cache.height == 0 || font != cache.font) {
        cache.font = font;
        cache.texts.clear();
        cache.times.clear();
        cache.timeImages.clear();
        cache.height = QFontMetrics(font).height();
        cache.timeWidth = int(std::ceil(prepared(font, QStringLiteral("00:00:00")).size().width()));
    }
    return cache;
}

const QStaticText &cachedText(FontTexts &ft, const QString &text)
{
    if (ft.texts.size() > 2048)
        ft.texts.clear();
    auto it = ft.texts.find(text);
    if (it == ft.texts.end())
        it = ft.texts.insert(text, prepared(ft.font, text));
    return *it;
}

// "h:mm:ss" of a second of the day, written out directly.
const QStaticText &timeText(FontTexts &ft, int second)
{
    auto it = ft.times.find(second);
    if (it != ft.times.end())
        return *it;
    if (ft.times.size() > 2048)
        ft.times.clear();
    const int h = second / 3600, m = second / 60 % 60, s = second % 60;
    QChar text[8];
    int n = 0;
    if (h >= 10)
        text[n++] = QChar(u'0' + h / 10);
    text[n++] = QChar(u'0' + h % 10);
    text[n++] = u':';
    text[n++] = QChar(u'0' + m / 10);
    text[n++] = QChar(u'0' + m % 10);
    text[n++] = u':';
    text[n++] = QChar(u'0' + s / 10);
    text[n++] = QChar(u'0' + s % 10);
    return *ft.times.insert(second, prepared(ft.font, QString(text, n)));
}

// The pixel ratio, 1 or 2, of a painter that maps whole logical pixels to whole device
// pixels; 0 for any other.
int wholePixelRatio(const QPainter &p)
{
    const QTransform t = p.deviceTransform();
    if (t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()))
        return 0;
    if (t.type() <= QTransform::TxTranslate)
        return 1;
    return t.type() == QTransform::TxScale && t.m11() == 2 && t.m22() == 2 ? 2 : 0;
}

// The whole pixel ratio and the image format of a painter on a raster image, placed on whole
// pixels of it: a label drawn there beforehand copies with the very pixels drawing it gives.
// A ratio of 0 where it would not.
int copyRatio(QPainter &p, QImage::Format *format)
{
    const QPaintDevice *d = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
    if (!d || d->devType() != QInternal::Image || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return 0;
    *format = static_cast<const QImage *>(d)->format();
    return wholePixelRatio(p);
}

// A time label, top-aligned and centred in box, copied from an image of it on the background
// drawn the first time. The image reaches three pixels past the text on either side and below
// it (up to the bottom of bounds), and one above it. Returns the rectangle the image takes,
// or a null one where it would leave bounds or meet taken, what is drawn there already (the
// caller draws the text itself).
QRect copyTimeLabel(QPainter &p, FontTexts &ft, const QRect &box, int second, const QRect &bounds, const QRegion &taken,
    QRgb base, int ratio, QImage::Format format)
{
    constexpr int pad = 3;
    const QStaticText &st = timeText(ft, second);
    const QSizeF size = st.size();
    const double x = box.left() + (box.width() - size.width()) / 2;
    const int left = int(std::floor(x));
    const double fraction = x - left;
    const QRect place(left - pad, box.top() - 1, int(std::ceil(fraction + size.width())) + 2 * pad,
        std::min(int(std::ceil(size.height())) + 1 + pad, bounds.bottom() - box.top() + 2));
    if (!bounds.contains(place) || taken.intersects(place))
        return {};
    const QRgb pen = p.pen().color().rgba();
    if (ft.imagesBase != base || ft.imagesPen != pen || ft.imagesRatio != ratio || ft.imagesFormat != format
        || ft.timeImages.size() > 256) {
        ft.timeImages.clear();
        ft.imagesBase = base;
        ft.imagesPen = pen;
        ft.imagesRatio = ratio;
        ft.imagesFormat = format;
    }
    auto it = ft.timeImages.find(second);
    if (it == ft.timeImages.end() || it->fraction != fraction || it->image.size() != place.size() * ratio) {
        QImage image(place.size() * ratio, format);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor::fromRgba(base));
        QPainter ip(&image);
        ip.setFont(ft.font);
        ip.setPen(p.pen());
        ip.drawStaticText(QPointF(pad + fraction, 1), st);
        ip.end();
        it = ft.timeImages.insert(second, { fraction, image });
    }
    p.drawImage(place.topLeft(), it->image);
    return place;
}

// Returns the rectangle the text takes.
QRect drawLabel(QPainter &p, const QRect &box, Qt::Alignment align, const QStaticText &st)
{
    const QSizeF size = st.size();
    qreal x = box.left();
    if (align & Qt::AlignRight)
        x = box.right() + 1 - size.width();
    else if (align & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    qreal y = box.top();
    if (align & Qt::AlignVCenter)
        y = box.top() + (box.height() - size.height()) / 2;
    p.drawStaticText(QPointF(x, y), st);
    return QRectF(QPointF(x, y), size).toAlignedRect();
}

// The local time's distance from UTC at a moment, in ms. The lookup asks the C library,
// which checks the zone file on every call; the chart asks once a paint, hundreds of charts
// a second, for moments that mostly share their minute. A minute whose two ends have the
// same offset has it throughout (zones change at most once a minute), and is kept.
qint64 utcOffsetMs(qint64 msecs)
{
    struct Minute
    {
        qint64 minute = std::numeric_limits<qint64>::min();
        qint64 offsetMs = 0;
    };
    static Minute kept[16];
    const qint64 minute = msecs >= 0 ? msecs / 60000 : (msecs - 59999) / 60000;
    Minute &slot = kept[std::size_t(minute & 15)];
    if (slot.minute == minute)
        return slot.offsetMs;
    auto offsetAt = [](qint64 at) { return qint64(QDateTime::fromMSecsSinceEpoch(at).offsetFromUtc()) * 1000; };
    const qint64 offset = offsetAt(msecs);
    if (offsetAt(minute * 60000) == offset && offsetAt(minute * 60000 + 59999) == offset)
        slot = { minute, offset };
    return offset;
}

// Axis and grid lines are one pixel wide and upright: on a painter that maps them to whole
// device pixels (at pixel ratio 1 or 2) they are filled as rectangles, the pixels the pen
// sets, without the line rasteriser; otherwise they are drawn as lines. At ratio 2 the pen
// is two pixels wide and centred on the line: half a logical pixel on either side.
class GridLines
{
public:
    explicit GridLines(QPainter &p)
        : m_p(p)
    {
        const int ratio = p.testRenderHint(QPainter::Antialiasing) ? 0 : wholePixelRatio(p);
        m_fill = ratio == 1 ? Ratio1 : ratio == 2 ? Ratio2 : None;
    }
    // Whether a line sets its pixels to its colour outright, so that drawing it again over
    // itself changes nothing.
    bool opaque() const { return m_fill != None; }
    void horizontal(int x1, int x2, int y, const QColor &c) { fill(x1, y, x2 - x1 + 1, 1, c); }
    void vertical(int x, int y1, int y2, const QColor &c) { fill(x, y1, 1, y2 - y1 + 1, c); }

private:
    void fill(int x, int y, int w, int h, const QColor &c)
    {
        if (m_fill == Ratio1)
            m_p.fillRect(QRect(x, y, w, h), c);
        else if (m_fill == Ratio2)
            m_p.fillRect(QRectF(x - 0.5, y - 0.5, w, h), c);
        else
            line(QPoint(x, y), QPoint(x + w - 1, y + h - 1), c);
    }
    void line(const QPoint &a, const QPoint &b, const QColor &c)
    {
        if (m_pen != c) {
            m_p.setPen(c);
            m_pen = c;
        }
        m_p.drawLine(a, b);
    }
    QPainter &m_p;
    enum { None, Ratio1, Ratio2 } m_fill = None;
    QColor m_pen;
};

// Rectangles that hold a series' lines and marks: the plot cut into upright strips, each as
// high as what crosses it, and neighbouring strips of about the same span joined. A steady
// series of a LAN host is a thin band: clearing it costs a fraction of clearing the plot.
void seriesInk(const QPointF *pts, qsizetype n, const QRect &clip, QList<QRect> &ink)
{
    constexpr int kStrip = 16;
    // Lines reach a pixel past their ends, marks their radius; two more for rounding.
    constexpr int kReach = 4;
    const int strips = clip.width() / kStrip + 1;
    QVarLengthArray<int, 128> top(strips), bottom(strips);
    std::fill(top.begin(), top.end(), INT_MAX);
    std::fill(bottom.begin(), bottom.end(), INT_MIN);
    auto cover = [&](double xa, double ya, double xb, double yb) {
        const int left = std::max(clip.left(), int(std::floor(std::min(xa, xb))) - kReach);
        const int right = std::min(clip.right(), int(std::ceil(std::max(xa, xb))) + kReach);
        const int up = std::max(clip.top(), int(std::floor(std::min(ya, yb))) - kReach);
        const int down = std::min(clip.bottom(), int(std::ceil(std::max(ya, yb))) + kReach);
        if (left > right || up > down)
            return;
        for (int s = (left - clip.left()) / kStrip; s <= (right - clip.left()) / kStrip && s < strips; ++s) {
            top[s] = std::min(top[s], up);
            bottom[s] = std::max(bottom[s], down);
        }
    };
    cover(pts[0].x(), pts[0].y(), pts[0].x(), pts[0].y());
    for (qsizetype i = 1; i < n; ++i)
        cover(pts[i - 1].x(), pts[i - 1].y(), pts[i].x(), pts[i].y());
    QRect run;
    for (int s = 0; s < strips; ++s) {
        if (top[s] > bottom[s]) {
            if (!run.isNull())
                ink.append(run);
            run = QRect();
            continue;
        }
        const QRect strip = QRect(clip.left() + s * kStrip, top[s], kStrip, bottom[s] - top[s] + 1) & clip;
        const QRect joined = run.isNull() ? strip : run.united(strip);
        if (!run.isNull() && joined.height() > std::max(run.height(), strip.height()) + 4) {
            ink.append(run);
            run = strip;
        } else {
            run = joined;
        }
    }
    if (!run.isNull())
        ink.append(run);
}
} // namespace

void TPingChart::draw(QPainter &p, const QRegion &region, bool onScreen)
{
    // A paint of exactly the rest, after one that left its ink there, clears only that ink:
    // everything else in the rest is background already. Qt leaves out of a paint what the
    // opaque corner panels cover, and paints them itself.
    QRegion corners;
    for (const QWidget *corner : { m_topLeft, m_bottomLeft })
        if (corner && corner->isVisibleTo(this))
            corners += corner->geometry();
    const bool clearInk
        = onScreen && m_kept.valid && m_kept.size == size() && ((region ^ m_kept.rest) - corners).isEmpty();
    if (onScreen)
        m_kept.valid = false;
    const QPalette &pal = palette();
    if (clearInk) {
        for (const QRect &r : std::as_const(m_kept.ink))
            p.fillRect(r, pal.base());
    } else {
        p.fillRect(rect(), pal.base());
    }

    FontTexts &ft = fontTexts(p.font());
    const int textH = ft.height;
    if (width() < 20 || height() < 3)
        return;
    if (height() < textH * 2 + 6) {
        // Too short for axes: the series alone, as a sparkline.
        drawSeries(p, QRectF(1, 1, width() - 2, height() - 2), effectiveMaximum());
        return;
    }

    // Left axis: 0 to the maximum in round steps; at least the two ends when space is short.
    const double maxY = effectiveMaximum();
    const int yTicks = std::max(1, (height() - textH) / (textH * 2));
    const double yStep = std::max(1.0, ChartTicks::niceStep(maxY, yTicks)); // whole milliseconds
    const int decimals = yStep >= 1 ? 0 : int(std::ceil(-std::log10(yStep)));
    const QString widest = QString::number(std::floor(maxY / yStep) * yStep, 'f', decimals);
    // Labels stay clear of the small "#" and "C" panels in the left corners.
    const int leftW = int(std::ceil(cachedText(ft, widest).size().width())) + 14;
    const int timeW = ft.timeWidth;
    const QRect plot(leftW, textH / 2 + 1, width() - leftW - timeW / 2 - 2, height() - textH - textH / 2 - 4);
    if (plot.width() < 10 || plot.height() < 2)
        return;
    if (clearInk && maxY != m_kept.maxY) {
        // The axis moved after all (not by this program's own update): all of it anew.
        p.fillRect(rect(), pal.base());
    }
    QList<QRect> ink;
    // Every pixel a part sets lies within its rectangle grown by a margin: a line filled as
    // pixels reaches one more at pixel ratio 2; glyph overhang and antialiasing reach three.
    auto inked = [&ink](const QRect &r, int margin = 3) { ink.append(r.adjusted(-margin, -margin, margin, margin)); };
    const QRect all = rect();
    // Left of the series' reach (two pixels left of the plot) and above the time labels, only
    // the left axis' labels draw; a margin of two more pixels.
    const QRegion rest = QRegion(all.adjusted(plot.left() - 4, 0, 0, 0)) + all.adjusted(0, plot.bottom(), 0, 0);
    // A label is drawn where the paint's region meets it (with room for its glyphs' overhang).
    auto wanted = [&region](const QRect &box) { return region.intersects(box.adjusted(-4, -4, 4, 4)); };

    const QColor textColour = pal.color(QPalette::Text);
    // The grid is Mid at about a third over Base, mixed here so it draws as an opaque line.
    const QColor mid = pal.color(QPalette::Mid), base = pal.color(QPalette::Base);
    const QColor gridColour = QColor::fromRgbF(base.redF() + (mid.redF() - base.redF()) * 0.32f,
        base.greenF() + (mid.greenF() - base.greenF()) * 0.32f, base.blueF() + (mid.blueF() - base.blueF()) * 0.32f);
    auto yPos = [&](double y) { return plot.bottom() - (std::clamp(y, 0.0, maxY) / maxY) * plot.height(); };

    // Lines first, then every label: no label reaches a line, so the order between the two
    // makes no difference to the pixels, and the pen changes once.
    GridLines lines(p);
    struct YLabel
    {
        int y;
        double v;
    };
    QVarLengthArray<YLabel, 16> yLabels;
    int lastLabelY = INT_MAX;
    for (int i = 0;; ++i) {
        const double v = i * yStep;
        if (v > maxY + yStep * 1e-9)
            break;
        const int y = int(std::lround(yPos(v)));
        // Rows stay where they are while the maximum does: drawn again over themselves.
        if (i > 0) {
            lines.horizontal(plot.left() + 1, plot.right(), y, gridColour);
            if (!lines.opaque())
                inked(QRect(plot.left() + 1, y, plot.width(), 1));
        }
        if (lastLabelY - y >= textH) {
            yLabels.append({ y, v });
            lastLabelY = y;
        }
    }
    lines.horizontal(plot.left(), plot.right(), plot.bottom(), mid);
    lines.vertical(plot.left(), plot.top(), plot.bottom(), mid);
    if (!lines.opaque()) {
        inked(QRect(plot.left(), plot.bottom(), plot.width(), 1));
        inked(QRect(plot.left(), plot.top(), 1, plot.height()));
    }

    // Bottom axis: automatic over the points' times, ticks on round local times.
    struct TimeLabel
    {
        int x;
        int second;
    };
    QVarLengthArray<TimeLabel, 32> timeLabels;
    qint64 x0 = 0, x1 = 0;
    if (!m_points.isEmpty()) {
        x0 = m_points.front().x;
        x1 = m_points.back().x;
        if (x1 - x0 < 2000) {
            const qint64 middle = (x0 + x1) / 2;
            x0 = middle - 1000;
            x1 = middle + 1000;
        }
        const double span = double(x1 - x0);
        const double xScale = plot.width() / span;
        auto xPos = [&](qint64 x) { return plot.left() + double(x - x0) * xScale; };

        const qint64 offsetMs = utcOffsetMs(x0);
        const int labelW = timeW + 12;
        const qint64 stepMs
            = qint64(ChartTicks::timeStepSeconds(span / 1000.0, std::max(1, plot.width() / labelW))) * 1000;
        const qint64 firstLocal = ((x0 + offsetMs + stepMs - 1) / stepMs) * stepMs;
        for (qint64 local = firstLocal; local - offsetMs <= x1; local += stepMs) {
            const int x = int(std::lround(xPos(local - offsetMs)));
            lines.vertical(x, plot.top(), plot.bottom() - 1, gridColour);
            inked(QRect(x, plot.top(), 1, plot.height()), lines.opaque() ? 1 : 3);
            if (x - timeW / 2 < 12 || x + timeW / 2 > width()) // clear of the "C" panel and the edge
                continue;
            timeLabels.append({ x, int(((local % kDayMs) + kDayMs) % kDayMs / 1000) });
        }
    }

    p.setPen(textColour);
    // What the time labels must not be copied over: the left axis' labels and the time labels
    // before them.
    QRegion taken;
    for (const YLabel &l : yLabels) {
        const QRect box(0, l.y - textH / 2, leftW - 4, textH);
        if (wanted(box)) {
            inked(drawLabel(
                p, box, Qt::AlignRight | Qt::AlignVCenter, cachedText(ft, QString::number(l.v, 'f', decimals))));
            taken += ink.last();
        }
    }
    const int labelW = timeW + 12;
    // A time label is copied where its image covers only background: below the bottom axis
    // (the image starts a pixel under it), clear of what is taken.
    QImage::Format format = QImage::Format_Invalid;
    const int ratio = copyRatio(p, &format);
    // The background must be one opaque colour for an image on it to stand in for it.
    const QRgb baseRgb = pal.base().style() == Qt::SolidPattern ? pal.base().color().rgba() : 0;
    for (const TimeLabel &l : timeLabels) {
        const QRect box(l.x - labelW / 2, plot.bottom() + 2, labelW, textH);
        if (!wanted(box))
            continue;
        const QRect copied = ratio && qAlpha(baseRgb) == 255
            ? copyTimeLabel(p, ft, box, l.second, rect(), taken, baseRgb, ratio, format)
            : QRect();
        if (copied.isNull())
            inked(drawLabel(p, box, Qt::AlignHCenter | Qt::AlignTop, timeText(ft, l.second)));
        else
            ink.append(copied);
        taken += ink.last();
    }

    if (!m_points.isEmpty())
        drawSeries(p, plot, maxY, x0, x1, &ink);

    // Ink is known for the whole rest only when this paint covered all of it (Qt paints the
    // opaque corner panels over their part itself).
    if (onScreen && (rest - region - corners).isEmpty())
        m_kept = { true, maxY, size(), rest, ink };
}

void TPingChart::drawSeries(QPainter &p, const QRectF &plot, double maxY, qint64 x0, qint64 x1, QList<QRect> *ink) const
{
    const qsizetype n = m_points.size();
    if (n == 0)
        return;
    if (x1 <= x0) {
        x0 = m_points.front().x;
        x1 = std::max(m_points.back().x, x0 + 2000);
    }
    const double xScale = plot.width() / double(x1 - x0);
    auto xPos = [&](qint64 x) { return plot.left() + double(x - x0) * xScale; };
    auto yPos = [&](double y) { return plot.bottom() - (std::clamp(y, 0.0, maxY) / maxY) * plot.height(); };
    QVarLengthArray<QPointF, 320> pts(n);
    for (qsizetype i = 0; i < n; ++i)
        pts[i] = QPointF(xPos(m_points[i].x), yPos(m_points[i].y));
    if (ink)
        seriesInk(pts.data(), n, plot.adjusted(-2, -2, 2, 2).toAlignedRect(), *ink);
    ReadableColours readable(palette().color(QPalette::Base));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(plot.adjusted(-2, -2, 2, 2));
    // One polyline per run of points of one colour, each segment in the colour of the point
    // it leads to. A cosmetic one-pixel pen takes the rasteriser's fast path: crisp and cheap.
    qsizetype run = 1;
    while (run < n) {
        const QRgb colour = readable(m_points[run].rgb);
        qsizetype end = run + 1;
        while (end < n && m_points[end].rgb == colour)
            ++end;
        QPen pen(QColor::fromRgb(colour), 1);
        pen.setCosmetic(true);
        p.setPen(pen);
        p.drawPolyline(pts.data() + run - 1, int(end - run + 1));
        run = end;
    }
    if (n == 1 || plot.width() / double(n) >= 3) {
        // Point marks are blitted from a small pre-drawn dot per colour.
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        QRgb markColour = 0;
        const QPixmap *dot = nullptr;
        for (qsizetype i = 0; i < n; ++i) {
            const QRgb colour = readable(m_points[i].rgb);
            if (!dot || colour != markColour) {
                dot = &pointMark(colour, dpr);
                markColour = colour;
            }
            p.drawPixmap(pts[i] - QPointF(kMarkRadius, kMarkRadius), *dot);
        }
    }
    p.restore();
}
