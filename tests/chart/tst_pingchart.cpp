// The round-trip chart drawn pixel for pixel as the plain painter below draws it. The chart
// keeps parts of its drawing from one paint to the next; the reference draws everything
// every time, straight from the chart's public state, so a part kept too long (after new
// points, a moving axis, another size, font, palette or maximum) shows up as a difference.
#include "pingchart.h"

#include <QApplication>
#include <QBackingStore>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QStaticText>
#include <QTest>
#include <QVarLengthArray>

#include <climits>
#include <cmath>
#include <functional>

namespace reference {

// The chart's drawing as it was before it kept anything between paints, unchanged but for
// reading the chart through its public members.
constexpr qreal kMarkRadius = 1.8;

QRgb readableOn(QRgb colour, const QColor &base)
{
    const QColor c = QColor::fromRgb(colour);
    return base.lightness() < 128 && c.lightness() < 100 ? c.lighter(170).rgb() : colour;
}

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

QStaticText &cachedText(const QFont &font, const QString &text)
{
    static QHash<QString, QStaticText> cache;
    static QFont cachedFont;
    if (font != cachedFont || cache.size() > 2048) {
        cache.clear();
        cachedFont = font;
    }
    auto it = cache.find(text);
    if (it == cache.end()) {
        QStaticText st(text);
        st.setTextFormat(Qt::PlainText);
        st.prepare(QTransform(), font);
        it = cache.insert(text, st);
    }
    return *it;
}

qreal textWidth(const QFont &font, const QString &text)
{
    return cachedText(font, text).size().width();
}

void drawLabel(QPainter &p, const QRect &box, Qt::Alignment align, const QString &text)
{
    const QStaticText &st = cachedText(p.font(), text);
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
}

struct Point
{
    qint64 x;
    double y;
    QRgb rgb;
};

struct Chart
{
    const TPingChart &c;
    QList<Point> m_points;

    explicit Chart(const TPingChart &chart)
        : c(chart)
    {
        for (int i = 0; i < c.Count(); ++i)
            m_points.append({ c.XValue(i).toMSecsSinceEpoch(), c.YValue(i), c.PointColor(i).rgb() });
    }
    int width() const { return c.width(); }
    int height() const { return c.height(); }
    QRect rect() const { return c.rect(); }
    const QPalette &palette() const { return c.palette(); }

    double effectiveMaximum() const
    {
        double maxY = c.LeftMaximum();
        if (c.LeftAutomaticMaximum()) {
            maxY = 0;
            for (const Point &p : m_points)
                maxY = std::max(maxY, p.y);
        }
        return maxY > 0 ? maxY : 1;
    }

    void Draw(QPainter &p)
    {
        const QPalette &pal = palette();
        p.fillRect(rect(), pal.base());

        const QFontMetrics fm(p.font());
        const int textH = fm.height();
        if (width() < 20 || height() < 3)
            return;
        if (height() < textH * 2 + 6) {
            drawSeries(p, QRectF(1, 1, width() - 2, height() - 2), effectiveMaximum());
            return;
        }

        const double maxY = effectiveMaximum();
        const int yTicks = std::max(1, (height() - textH) / (textH * 2));
        const double yStep = std::max(1.0, ChartTicks::niceStep(maxY, yTicks));
        const int decimals = yStep >= 1 ? 0 : int(std::ceil(-std::log10(yStep)));
        const QString widest = QString::number(std::floor(maxY / yStep) * yStep, 'f', decimals);
        const int leftW = int(std::ceil(textWidth(p.font(), widest))) + 14;
        const int timeW = int(std::ceil(textWidth(p.font(), QStringLiteral("00:00:00"))));
        const QRect plot(leftW, textH / 2 + 1, width() - leftW - timeW / 2 - 2, height() - textH - textH / 2 - 4);
        if (plot.width() < 10 || plot.height() < 2)
            return;

        const QColor textColour = pal.color(QPalette::Text);
        const QColor mid = pal.color(QPalette::Mid), base = pal.color(QPalette::Base);
        const QColor gridColour = QColor::fromRgbF(base.redF() + (mid.redF() - base.redF()) * 0.32f,
            base.greenF() + (mid.greenF() - base.greenF()) * 0.32f,
            base.blueF() + (mid.blueF() - base.blueF()) * 0.32f);
        auto yPos = [&](double y) { return plot.bottom() - (std::clamp(y, 0.0, maxY) / maxY) * plot.height(); };

        int lastLabelY = INT_MAX;
        for (int i = 0;; ++i) {
            const double v = i * yStep;
            if (v > maxY + yStep * 1e-9)
                break;
            const int y = int(std::lround(yPos(v)));
            if (i > 0) {
                p.setPen(gridColour);
                p.drawLine(plot.left() + 1, y, plot.right(), y);
            }
            if (lastLabelY - y >= textH) {
                p.setPen(textColour);
                drawLabel(p, QRect(0, y - textH / 2, leftW - 4, textH), Qt::AlignRight | Qt::AlignVCenter,
                    QString::number(v, 'f', decimals));
                lastLabelY = y;
            }
        }
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(plot.bottomLeft(), plot.bottomRight());
        p.drawLine(plot.bottomLeft(), plot.topLeft());

        if (m_points.isEmpty())
            return;

        qint64 x0 = m_points.front().x;
        qint64 x1 = m_points.back().x;
        if (x1 - x0 < 2000) {
            const qint64 mid = (x0 + x1) / 2;
            x0 = mid - 1000;
            x1 = mid + 1000;
        }
        const double span = double(x1 - x0);
        const double xScale = plot.width() / span;
        auto xPos = [&](qint64 x) { return plot.left() + double(x - x0) * xScale; };

        const qint64 offsetMs = qint64(QDateTime::fromMSecsSinceEpoch(x0).offsetFromUtc()) * 1000;
        const int labelW = timeW + 12;
        const qint64 stepMs
            = qint64(ChartTicks::timeStepSeconds(span / 1000.0, std::max(1, plot.width() / labelW))) * 1000;
        const qint64 firstLocal = ((x0 + offsetMs + stepMs - 1) / stepMs) * stepMs;
        for (qint64 local = firstLocal; local - offsetMs <= x1; local += stepMs) {
            const int x = int(std::lround(xPos(local - offsetMs)));
            p.setPen(gridColour);
            p.drawLine(x, plot.top(), x, plot.bottom() - 1);
            const QRect box(x - labelW / 2, plot.bottom() + 2, labelW, textH);
            if (x - timeW / 2 < 12 || x + timeW / 2 > width())
                continue;
            p.setPen(textColour);
            const QString label = QTime::fromMSecsSinceStartOfDay(int(((local % 86400000) + 86400000) % 86400000))
                                      .toString(QStringLiteral("h:mm:ss"));
            drawLabel(p, box, Qt::AlignHCenter | Qt::AlignTop, label);
        }

        drawSeries(p, plot, maxY, x0, x1);
    }

    void drawSeries(QPainter &p, const QRectF &plot, double maxY, qint64 x0 = 0, qint64 x1 = 0) const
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
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setClipRect(plot.adjusted(-2, -2, 2, 2));
        qsizetype run = 1;
        while (run < n) {
            const QRgb colour = readableOn(m_points[run].rgb, palette().color(QPalette::Base));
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
            const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
            for (qsizetype i = 0; i < n; ++i) {
                const QPixmap &dot = pointMark(readableOn(m_points[i].rgb, palette().color(QPalette::Base)), dpr);
                p.drawPixmap(pts[i] - QPointF(kMarkRadius, kMarkRadius), dot);
            }
        }
        p.restore();
    }
};

} // namespace reference

namespace {

const QColor kGreen(0, 128, 0), kOrange(255, 128, 0), kRed(255, 0, 0);

// A chart of the frame board's kind: the frame's colours, a maximum a quarter above the
// highest answer.
struct Step
{
    QString what;
    std::function<void(TPingChart &)> apply;
};
using Steps = QList<Step>;

QDateTime local(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// Points one second apart from start on, as a frame adds them, the oldest dropped past keep.
void ping(TPingChart &c, const QDateTime &start, int count, int keep, const std::function<QColor(int)> &colour,
    const std::function<double(int)> &rtt)
{
    for (int i = 0; i < count; ++i) {
        while (c.Count() >= keep)
            c.Delete(0);
        c.AddXY(start.addSecs(i), rtt(i), colour(i));
    }
}

QColor replies(int)
{
    return kGreen;
}

double steady(int i)
{
    return 4 + (i * 7) % 13 + (i % 5) * 0.25;
}

Step resize(int w, int h)
{
    return { QStringLiteral("resize %1x%2").arg(w).arg(h), [w, h](TPingChart &c) { c.resize(w, h); } };
}

// A sliding window of keep points, moved one echo at a time from start on, each position
// compared.
Steps sliding(const QDateTime &start, int keep, int moves)
{
    Steps steps;
    steps.append({ QStringLiteral("fill"), [=](TPingChart &c) {
                      c.SetLeftMaximum(20);
                      ping(c, start, keep, keep, replies, steady);
                  } });
    for (int m = 1; m <= moves; ++m)
        steps.append({ QStringLiteral("move %1").arg(m), [=](TPingChart &c) {
                          c.Delete(0);
                          c.AddXY(start.addSecs(keep - 1 + m), steady(keep + m), m % 4 ? kGreen : kRed);
                      } });
    return steps;
}

QImage drawnBy(
    const QSize &size, qreal dpr, QImage::Format format, const QFont &font, const std::function<void(QPainter &)> &draw)
{
    QImage img(size * dpr, format);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::magenta);
    QPainter p(&img);
    p.setFont(font);
    draw(p);
    return img;
}

// The first pixel that differs, for the failure message.
QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'));
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestPingChart : public QObject
{
    Q_OBJECT
private slots:
    void looksAsBefore_data();
    void looksAsBefore();
    void onScreenEchoByEcho_data();
    void onScreenEchoByEcho();
    void tickSteps();
};

void TestPingChart::looksAsBefore_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<Steps>("steps");

    const QDateTime noon = local(2026, 3, 10, 12, 0, 7);
    auto points = [](const QDateTime &start, int count, std::function<QColor(int)> colour,
                      std::function<double(int)> rtt, double maximum) {
        return Step { QStringLiteral("%1 points").arg(count), [=](TPingChart &c) {
                         c.SetLeftMaximum(maximum);
                         ping(c, start, count, 1000, colour, rtt);
                     } };
    };

    QTest::newRow("empty") << QSize(360, 80) << Steps { { QStringLiteral("nothing"), [](TPingChart &) {} } };
    QTest::newRow("empty, a maximum") << QSize(
        360, 80) << Steps { { QStringLiteral("max 37"), [](TPingChart &c) { c.SetLeftMaximum(37); } } };
    QTest::newRow("one point") << QSize(360, 80) << Steps { points(noon, 1, replies, steady, 12) };
    QTest::newRow("two points a second apart") << QSize(360, 80) << Steps { points(noon, 2, replies, steady, 12) };
    QTest::newRow("full window") << QSize(1100, 80) << Steps { points(noon, 180, replies, steady, 20) };
    QTest::newRow("full window, narrow") << QSize(300, 80) << Steps { points(noon, 180, replies, steady, 20) };
    QTest::newRow("timeouts") << QSize(600, 80)
                              << Steps { points(
                                     noon, 60, [](int i) { return i % 7 == 3 || i % 7 == 4 ? kRed : kGreen; },
                                     [](int i) { return i % 7 == 3 ? 0.0
                                                     : i % 7 == 4  ? 4000.0
                                                                   : steady(i); }, 25) };
    QTest::newRow("only timeouts") << QSize(600, 80)
                                   << Steps { points(
                                          noon, 30, [](int) { return kRed; }, [](int) { return 0.0; }, 0) };
    QTest::newRow("foreign answers") << QSize(600, 80)
                                     << Steps { points(
                                            noon, 45, [](int i) { return i % 3 ? kGreen : kOrange; }, steady, 22) };
    QTest::newRow("very high round trips")
        << QSize(500, 100)
        << Steps { points(
               noon, 40, replies, [](int i) { return i % 2 ? 3999.5 : 120.25; }, 3999.5 * 1.25) };
    QTest::newRow("above the maximum") << QSize(500, 100)
                                       << Steps { points(
                                              noon, 40, replies, [](int i) { return 10.0 * i; }, 50) };
    QTest::newRow("fractional maximum") << QSize(500, 120)
                                        << Steps { points(
                                               noon, 20, replies, [](int) { return 0.04; }, 0.05) };
    QTest::newRow("automatic maximum")
        << QSize(500, 100)
        << Steps { points(noon, 30, replies, steady, 10),
               { QStringLiteral("automatic"), [](TPingChart &c) { c.SetLeftAutomaticMaximum(true); } },
               { QStringLiteral("a higher point"), [noon](TPingChart &c) { c.AddXY(noon.addSecs(30), 77, kGreen); } },
               { QStringLiteral("fixed again"), [](TPingChart &c) { c.SetLeftAutomaticMaximum(false); } } };
    QTest::newRow("maximum changes") << QSize(500, 100)
                                     << Steps { points(noon, 30, replies, steady, 10),
                                            { QStringLiteral("max 500"), [](TPingChart &c) { c.SetLeftMaximum(500); } },
                                            { QStringLiteral("max 21.25"),
                                                [](TPingChart &c) { c.SetLeftMaximum(21.25); } } };

    // The axis moving: the window slides over a minute, an hour and midnight.
    QTest::newRow("over a minute") << QSize(700, 80) << sliding(local(2026, 3, 10, 12, 58, 55), 60, 12);
    QTest::newRow("over an hour") << QSize(700, 80) << sliding(local(2026, 3, 10, 13, 58, 50), 60, 14);
    QTest::newRow("over midnight") << QSize(700, 80) << sliding(local(2026, 3, 10, 23, 58, 50), 60, 14);
    QTest::newRow("over midnight, short window") << QSize(400, 80) << sliding(local(2026, 3, 10, 23, 59, 55), 5, 9);
    QTest::newRow("over a change of the clock")
        << QSize(700, 80) << sliding(QDateTime::fromSecsSinceEpoch(1775320170), 60, 40);
    QTest::newRow("filling from empty") << QSize(700, 80)
                                        << Steps { points(noon, 1, replies, steady, 9),
                                               points(noon.addSecs(1), 1, replies, steady, 9),
                                               points(noon.addSecs(2), 3, replies, steady, 9),
                                               points(noon.addSecs(5), 30, replies, steady, 9),
                                               { QStringLiteral("clear"), [](TPingChart &c) { c.Clear(); } },
                                               points(noon.addSecs(600), 2, replies, steady, 9) };

    // Sizes: the frame's own, a tall one, a sparkline, too small for anything, and changes
    // of size with the same points.
    const Step window = points(
        noon, 120, [](int i) { return i % 11 ? kGreen : kRed; }, steady, 20);
    QTest::newRow("designed frame") << QSize(1482, 60) << Steps { window };
    QTest::newRow("tall") << QSize(420, 400) << Steps { window };
    QTest::newRow("sparkline") << QSize(300, 28) << Steps { window };
    QTest::newRow("too small") << QSize(19, 40) << Steps { window };
    QTest::newRow("flat") << QSize(300, 2) << Steps { window };
    QTest::newRow("plot too narrow") << QSize(60, 80) << Steps { window };
    QTest::newRow("resized") << QSize(600, 80)
                             << Steps { window, resize(900, 80), resize(900, 140), resize(250, 30), resize(10, 10),
                                    resize(600, 80), resize(601, 81) };

    // The look and the font change under the same points.
    QTest::newRow("dark palette") << QSize(600, 80)
                                  << Steps { window,
                                         { QStringLiteral("dark"),
                                             [](TPingChart &c) {
                                                 QPalette p = c.palette();
                                                 p.setColor(QPalette::Base, QColor(30, 30, 34));
                                                 p.setColor(QPalette::Text, QColor(220, 220, 220));
                                                 p.setColor(QPalette::Mid, QColor(90, 90, 90));
                                                 c.setPalette(p);
                                             } },
                                         { QStringLiteral("light"), [](TPingChart &c) { c.setPalette(QPalette()); } } };
    QTest::newRow("bigger font") << QSize(600, 120)
                                 << Steps { window,
                                        { QStringLiteral("bigger"),
                                            [](TPingChart &c) {
                                                QFont f = c.font();
                                                f.setPointSizeF(f.pointSizeF() * 1.6);
                                                c.setFont(f);
                                            } },
                                        { QStringLiteral("back"), [](TPingChart &c) { c.setFont(QFont()); } } };
}

void TestPingChart::looksAsBefore()
{
    QFETCH(QSize, size);
    QFETCH(Steps, steps);

    TPingChart chart;
    chart.resize(size);
    // Two charts side by side, as on the board: anything one keeps must not show in the other.
    TPingChart neighbour;
    neighbour.resize(size);
    neighbour.SetLeftMaximum(7);
    for (int i = 0; i < 50; ++i)
        neighbour.AddXY(local(2026, 3, 11, 8, 0, 0).addSecs(i), 1 + i % 3, i % 4 ? kGreen : kOrange);

    for (const Step &step : steps) {
        step.apply(chart);
        const QString where = QStringLiteral("after \"%1\", %2 points, %3x%4")
                                  .arg(step.what)
                                  .arg(chart.Count())
                                  .arg(chart.width())
                                  .arg(chart.height());
        // Twice in a row (what a paint keeps shows the second time), and at the pixel ratios
        // and the image formats the program paints into.
        for (int again = 0; again < 2; ++again) {
            const QImage grabbed = chart.grab().toImage();
            const QImage expected = [&] {
                QPixmap pm(chart.size() * grabbed.devicePixelRatio());
                pm.setDevicePixelRatio(grabbed.devicePixelRatio());
                pm.fill(Qt::transparent);
                QPainter p(&pm);
                p.setFont(chart.font());
                reference::Chart(chart).Draw(p);
                p.end();
                return pm.toImage();
            }();
            const QString diff = firstDifference(
                grabbed.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
            QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("grab %1: %2").arg(where, diff)));

            for (const qreal dpr : { 1.0, 2.0, 1.5 })
                for (const QImage::Format format : { QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32 }) {
                    const QImage drawn
                        = drawnBy(chart.size(), dpr, format, chart.font(), [&](QPainter &p) { chart.Draw(p); });
                    const QImage ref = drawnBy(
                        chart.size(), dpr, format, chart.font(), [&](QPainter &p) { reference::Chart(chart).Draw(p); });
                    const QString d = firstDifference(drawn, ref);
                    QVERIFY2(d.isEmpty(),
                        qPrintable(QStringLiteral("pixel ratio %1, format %2, %3: %4")
                                       .arg(dpr)
                                       .arg(int(format))
                                       .arg(where, d)));
                }
        }
        const QImage other = neighbour.grab().toImage();
        QPixmap pm(neighbour.size() * other.devicePixelRatio());
        pm.setDevicePixelRatio(other.devicePixelRatio());
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setFont(neighbour.font());
            reference::Chart(neighbour).Draw(p);
        }
        const QString d = firstDifference(
            other.convertToFormat(QImage::Format_ARGB32), pm.toImage().convertToFormat(QImage::Format_ARGB32));
        QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("neighbour %1: %2").arg(where, d)));
    }
}

// The chart as a window shows: what each paint left on screen, one paint per change set, none
// when nothing changed. Only parts of the chart may be repainted, so the screen is compared,
// not a fresh drawing of the widget.
void TestPingChart::onScreenEchoByEcho_data()
{
    QTest::addColumn<bool>("corners");
    QTest::addColumn<bool>("grabs");
    QTest::newRow("bare") << false << false;
    // As a frame has it: two small opaque panels in the left corners, and now and then a
    // grab of the chart (a screenshot of the frame) between a change and its paint.
    QTest::newRow("corners and grabs") << true << true;
}

void TestPingChart::onScreenEchoByEcho()
{
    QFETCH(bool, corners);
    QFETCH(bool, grabs);
    struct PaintCount : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } count;
    TPingChart chart;
    chart.resize(700, 90);
    if (corners) {
        auto panel = [&chart](const char *text, int w) {
            auto *l = new QLabel(QString::fromLatin1(text), &chart);
            l->setFixedSize(w, 11);
            l->setAutoFillBackground(true);
            return l;
        };
        chart.SetCornerWidgets(panel("#", 8), panel("C", 10));
    }
    chart.installEventFilter(&count);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));

    // The reference chart with the corner panels drawn over it, as the window shows them.
    auto expectedAt = [&chart](qreal dpr, QImage::Format format) {
        return drawnBy(chart.size(), dpr, format, chart.font(), [&](QPainter &p) {
            reference::Chart(chart).Draw(p);
            for (QWidget *child : chart.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
                if (child->isVisible())
                    child->render(&p, child->pos(), QRegion(), QWidget::DrawWindowBackground);
        });
    };
    auto compare = [](const QImage &shown, const QImage &expected, const QString &where) {
        const QString d = firstDifference(
            shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        QVERIFY2(d.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(where, d)));
    };
    auto compareScreen = [&](const QString &where) {
        // What the window holds: offscreen, its backing store's image is what it shows (a grab
        // of the window there is cut to its size in device independent pixels at ratios above 1).
        const QPaintDevice *held = chart.backingStore()->paintDevice();
        QVERIFY(held && held->devType() == QInternal::Image);
        const QImage shown = *static_cast<const QImage *>(held);
        compare(shown, expectedAt(shown.devicePixelRatio(), shown.format()), where);
    };
    // Each change set is painted once; then nothing more comes.
    auto painted = [&](const QString &where, int paints) {
        const int before = count.paints;
        if (paints > 0)
            QTRY_COMPARE(count.paints, before + paints);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QVERIFY2(count.paints == before + paints, qPrintable(where));
    };
    QTRY_VERIFY(count.paints > 0);
    painted(QStringLiteral("shown"), 0);

    const QDateTime start = local(2026, 3, 10, 23, 59, 20);
    double high = 0;
    for (int i = 0; i < 90; ++i) {
        const QString where = QStringLiteral("echo %1").arg(i);
        const bool timeout = i % 13 == 12;
        const double rtt = timeout ? 0 : steady(i) + (i == 40 ? 30 : 0);
        if (chart.Count() >= 50)
            chart.Delete(0);
        chart.AddXY(start.addSecs(i), rtt, timeout ? kRed : i % 17 == 5 ? kOrange : kGreen);
        // As a frame sets it: a quarter above the highest answer, the same value again mostly.
        high = std::max(high, rtt);
        if (i == 70)
            high = 12;
        chart.SetLeftMaximum(high * 1.25);
        if (grabs && i % 7 == 3) {
            // A grab paints the whole chart elsewhere: it shows the change, and the window
            // still gets its own paint of it.
            const QImage grabbed = chart.grab().toImage();
            compare(grabbed, expectedAt(grabbed.devicePixelRatio(), grabbed.format()), where + QStringLiteral(" grab"));
        }
        painted(where, 1);
        compareScreen(where);
    }
    chart.SetLeftMaximum(high * 1.25);
    chart.SetLeftAutomaticMaximum(false);
    painted(QStringLiteral("the same maximum again"), 0);

    chart.setFont([&] {
        QFont f = chart.font();
        f.setPointSizeF(f.pointSizeF() * 1.3);
        return f;
    }());
    painted(QStringLiteral("bigger font"), 1);
    compareScreen(QStringLiteral("bigger font"));
    chart.AddXY(start.addSecs(90), 5, kGreen);
    painted(QStringLiteral("after the font"), 1);
    compareScreen(QStringLiteral("after the font"));

    QPalette dark = chart.palette();
    dark.setColor(QPalette::Base, QColor(30, 30, 34));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    chart.setPalette(dark);
    QTRY_VERIFY(count.paints > 0);
    chart.AddXY(start.addSecs(91), 6, kGreen);
    QCoreApplication::processEvents();
    compareScreen(QStringLiteral("dark"));

    chart.resize(500, 120);
    QTRY_COMPARE(chart.size(), QSize(500, 120));
    chart.AddXY(start.addSecs(92), 7, kGreen);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    compareScreen(QStringLiteral("resized"));
}

void TestPingChart::tickSteps()
{
    struct Case
    {
        double span;
        int maxTicks;
        double step;
    };
    for (const Case &c : { Case { 100, 5, 20 }, Case { 7, 3, 5 }, Case { 0.05, 2, 0.05 }, Case { 0, 4, 1 },
             Case { 1000, 0, 1 }, Case { 4999, 5, 1000 } })
        QCOMPARE(ChartTicks::niceStep(c.span, c.maxTicks), c.step);
    struct TimeCase
    {
        double spanSeconds;
        int maxTicks;
        int step;
    };
    for (const TimeCase &c : { TimeCase { 179, 12, 15 }, TimeCase { 179, 1, 300 }, TimeCase { 2, 5, 1 },
             TimeCase { 10, 0, 10 }, TimeCase { 1e7, 3, 86400 } })
        QCOMPARE(ChartTicks::timeStepSeconds(c.spanSeconds, c.maxTicks), c.step);
}

int main(int argc, char **argv)
{
    // A zone half an hour off the hour, with a change of the clock in the cases above
    // (5 April 2026, 3:00 back to 2:00): the axis ticks on round local times.
    qputenv("TZ", "Australia/Adelaide");
    QApplication app(argc, argv);
    TestPingChart t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_pingchart.moc"
