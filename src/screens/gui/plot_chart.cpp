/*
 * Draws one column of a segment over time, as a vertical stroke from lowest to highest value in
 * each pixel column that has data. refresh() copies the reduced series, the ticks and the pointer
 * from the plot and finds the range over all strokes; paint() scales and draws from these copies.
 * A new plot, column or size goes through refresh(), while a new colour or label only repaints.
 */
#include "screens/gui/plot_chart.h"
#include "screens/gui/follow_source.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
constexpr double kTop = 20;    // the label row
constexpr double kBottom = 16; // the time labels
const QColor kBackground(0x26, 0x26, 0x26);
const QColor kGrid(0x3c, 0x3c, 0x3c);
const QColor kText(0x9e, 0x9e, 0x9e);
} // namespace

PlotChart::PlotChart(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
}

void PlotChart::setPlot(SegmentPlot* plot) {
    if (!followSource(m_plot, plot, this, &PlotChart::refresh, &SegmentPlotState::loadedChanged,
                      &SegmentPlotState::viewChanged, &SegmentPlotState::readoutChanged))
        return;
    emit plotChanged();
    refresh();
}

void PlotChart::setColumn(int column) {
    if (m_column == column)
        return;
    m_column = column;
    emit plotChanged();
    refresh();
}

void PlotChart::setColor(const QColor& color) {
    if (m_color == color)
        return;
    m_color = color;
    emit plotChanged();
    update();
}

void PlotChart::setLabel(const QString& label) {
    if (m_label == label)
        return;
    m_label = label;
    emit plotChanged();
    update();
}

void PlotChart::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The width decides how many pixel columns the series is reduced to.
    if (newGeometry.size() != oldGeometry.size())
        refresh();
}

void PlotChart::refresh() {
    m_filled.clear();
    m_min.clear();
    m_max.clear();
    m_ticks.clear();
    m_pointer = -1;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    int shown = 0;
    const int pixels = static_cast<int>(std::ceil(width()));
    // The column is tested for a negative value before the cast to size_t below, which would turn
    // it into a huge index.
    if (m_plot && m_plot->ready() && pixels > 0 && m_column >= 0 &&
        m_column < static_cast<int>(m_plot->columns().size())) {
        const ReducedSeries& r = m_plot->reduced(pixels);
        const size_t c = static_cast<size_t>(m_column);
        // One filled list serves all columns of the plot, while the minima and maxima are picked
        // by column.
        m_filled = r.filled;
        m_min = r.min[c];
        m_max = r.max[c];
        m_from = r.from;
        m_to = r.to;
        m_decimals = m_plot->columns()[c].decimals;
        m_ticks = m_plot->ticks(pixels);
        m_pointer = m_plot->pointerFraction();
        for (size_t p = 0; p < m_filled.size(); ++p) {
            if (!m_filled[p])
                continue;
            ++shown;
            lo = std::min(lo, m_min[p]);
            hi = std::max(hi, m_max[p]);
        }
    }
    // Otherwise the infinities that start the search would reach the shown properties.
    if (shown == 0)
        lo = hi = 0;
    // Pointer moves and view changes also come through here, so the signal is held back unless the
    // range or the count differs. The repaint below is needed either way, as the ticks or the
    // pointer may have moved.
    if (lo != m_shownMin || hi != m_shownMax || shown != m_shownColumns) {
        m_shownMin = lo;
        m_shownMax = hi;
        m_shownColumns = shown;
        emit shownChanged();
    }
    update();
}

void PlotChart::paint(QPainter* painter) {
    const double w = width(), h = height();
    painter->fillRect(QRectF(0, 0, w, h), kBackground);
    QFont font = painter->font();
    font.setPixelSize(11);
    painter->setFont(font);
    const double plotTop = kTop, plotBottom = h - kBottom;
    if (plotBottom <= plotTop)
        return;

    painter->setPen(QPen(kGrid, 0));
    for (const TimeTick& tick : m_ticks) {
        // With 1000 to 5000 in view over 800 pixels, a tick at 2000 lands at x = 200.
        const double x = static_cast<double>(tick.time - m_from) / static_cast<double>(m_to - m_from) * w;
        painter->drawLine(QLineF(x, plotTop, x, plotBottom));
        painter->setPen(kText);
        painter->drawText(QRectF(x + 3, plotBottom, 120, kBottom), Qt::AlignLeft | Qt::AlignVCenter,
                          tick.label);
        painter->setPen(QPen(kGrid, 0));
    }

    painter->setPen(m_color);
    painter->drawText(QRectF(6, 0, w / 2, kTop), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    // No data means no range to scale by, so the grid and label stand alone, without a pointer
    // line.
    if (m_shownColumns == 0)
        return;
    painter->setPen(kText);
    painter->drawText(
        QRectF(w / 2, 0, w / 2 - 6, kTop), Qt::AlignRight | Qt::AlignVCenter,
        QStringLiteral("%1 … %2").arg(valueText(m_shownMin, m_decimals), valueText(m_shownMax, m_decimals)));

    // A flat series sits in the middle; otherwise 5 % headroom above and below.
    double lo = m_shownMin, hi = m_shownMax;
    // Values 0 to 100 are drawn over -5 to 105, and a flat 3 over 2 to 4, so hi - lo below cannot
    // be zero.
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 1.0);
    lo -= pad;
    hi += pad;
    const double scale = (plotBottom - plotTop) / (hi - lo);
    // Pixels count downwards, so larger values are taken off the bottom: at 2 pixels per unit, a
    // value 25 above lo sits 50 pixels above plotBottom.
    auto yOf = [&](double v) { return plotBottom - (v - lo) * scale; };

    QVector<QLineF> lines;
    // Enough for the worst case, a stroke and a join for each pixel column.
    lines.reserve(static_cast<qsizetype>(m_filled.size() * 2));
    // The last filled column, -1 before the first. Unfilled ones leave it alone, so a join also
    // bridges a gap.
    qsizetype previous = -1;
    for (size_t p = 0; p < m_filled.size(); ++p) {
        if (!m_filled[p])
            continue;
        const double x = static_cast<double>(p) + 0.5;
        const double top = yOf(m_max[p]), bottom = yOf(m_min[p]);
        // At least one pixel tall, so a column with equal minimum and maximum still shows.
        lines.append(QLineF(x, top, x, std::max(bottom, top + 1)));
        // After a column spanning 4 to 6, one spanning 8 to 9 is joined by a line from 6 to 8.
        if (previous >= 0) {
            // Join to the previous column's range where the two do not overlap.
            const size_t q = static_cast<size_t>(previous);
            const double px = static_cast<double>(q) + 0.5;
            if (m_max[p] < m_min[q])
                lines.append(QLineF(px, yOf(m_min[q]), x, top));
            else if (m_min[p] > m_max[q])
                lines.append(QLineF(px, yOf(m_max[q]), x, bottom));
        }
        previous = static_cast<qsizetype>(p);
    }
    painter->setPen(QPen(m_color, 0));
    painter->drawLines(lines);

    // Drawn last so that it lies over the series.
    if (m_pointer >= 0) {
        const double x = m_pointer * w;
        painter->setPen(QPen(QColor(255, 255, 255, 140), 0));
        painter->drawLine(QLineF(x, plotTop, x, plotBottom));
    }
}
