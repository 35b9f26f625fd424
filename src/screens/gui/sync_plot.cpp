/*
 * Draws a small line plot of readings over a time span, with up to two vertical marker lines
 * across it. Data moves in two steps: refresh() copies the points, span, marker fractions and
 * label from the bound state into members, and paint() turns those copies into pixels without
 * touching the state. setSync() binds a state through followSource(), naming plotChanged as the
 * signal and refresh() as the slot, and then refreshes once itself so the new state shows without
 * waiting for a change.
 */
#include "screens/gui/sync_plot.h"
#include "screens/gui/follow_source.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
constexpr double kTop = 16;
constexpr double kBottom = 4;
const QColor kBackground(0x26, 0x26, 0x26);
const QColor kLine(0x4f, 0xc3, 0xf7);
const QColor kMoment(0xff, 0xeb, 0x3b);
const QColor kMark(0x00, 0xe5, 0xff);
const QColor kText(0x9e, 0x9e, 0x9e);
} // namespace

SyncPlot::SyncPlot(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SyncPlot::setSync(VideoSyncState* sync) {
    if (!followSource(m_sync, sync, this, &SyncPlot::refresh, &VideoSyncState::plotChanged))
        return;
    emit syncChanged();
    refresh();
}

void SyncPlot::refresh() {
    const qsizetype before = static_cast<qsizetype>(m_points.size());
    m_points.clear();
    // Outside 0..1, so paint() skips both marker lines when no state is bound.
    m_moment = m_mark = -1;
    m_label.clear();
    if (m_sync) {
        m_points = m_sync->plotPoints();
        m_from = m_sync->plotFrom();
        // Keeps the span at least 1 wide, because xAt() in paint() divides by m_to - m_from.
        m_to = std::max(m_sync->plotTo(), m_from + 1);
        m_moment = m_sync->momentFraction();
        m_mark = m_sync->markFraction();
        m_label =
            m_sync->plotChoices().value(m_sync->plotChoice()) + QStringLiteral("  ") + m_sync->plotSpanText();
    }
    // shownPoints is the only property behind this signal, so new values in the same number need
    // just the repaint below.
    if (before != static_cast<qsizetype>(m_points.size()))
        emit shownChanged();
    update();
}

void SyncPlot::paint(QPainter* painter) {
    const double w = width(), h = height();
    painter->fillRect(QRectF(0, 0, w, h), kBackground);
    QFont font = painter->font();
    font.setPixelSize(11);
    painter->setFont(font);
    painter->setPen(kText);
    painter->drawText(QRectF(4, 0, w - 8, kTop), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    const double top = kTop, bottom = h - kBottom;
    // A height of 20 or less leaves no room between the label strip and the bottom margin.
    if (bottom <= top)
        return;
    if (!m_points.empty()) {
        const auto [lo, hi] = std::minmax_element(
            m_points.begin(), m_points.end(), [](const auto& a, const auto& b) { return a.value < b.value; });
        // The floor avoids dividing by zero when all values are equal; such a line lies flat along
        // the bottom.
        const double low = lo->value, span = std::max(hi->value - low, 1e-9);
        painter->drawText(QRectF(4, 0, w - 8, kTop), Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("%1 – %2").arg(low, 0, 'g', 6).arg(hi->value, 0, 'g', 6));
        auto xAt = [&](qint64 t) {
            return static_cast<double>(t - m_from) / static_cast<double>(m_to - m_from) * w;
        };
        // Leaves 2 pixels free at each end. At height 100, top is 16 and bottom 96, so the lowest
        // value lands on y = 94 and the highest on 18.
        auto yAt = [&](double v) { return bottom - (v - low) / span * (bottom - top - 4) - 2; };
        QPainterPath path;
        path.moveTo(xAt(m_points.front().time), yAt(m_points.front().value));
        for (const auto& p : m_points)
            path.lineTo(xAt(p.time), yAt(p.value));
        painter->setPen(QPen(kLine, 1.5));
        painter->drawPath(path);
        // The readings themselves, where they are few enough to tell apart.
        if (m_points.size() * 4 < static_cast<std::size_t>(w)) {
            // At a width of 200, up to 49 points get dots; 50 give 200, which is no longer below
            // the width.
            painter->setBrush(kLine);
            for (const auto& p : m_points)
                painter->drawEllipse(QPointF(xAt(p.time), yAt(p.value)), 2, 2);
        }
    }
    // The moment comes second, so it covers the mark where both fall on the same place.
    for (const auto& [fraction, color] : {std::pair{m_mark, kMark}, std::pair{m_moment, kMoment}}) {
        if (fraction < 0 || fraction > 1)
            continue;
        painter->setPen(QPen(color, 1.5));
        painter->drawLine(QLineF(fraction * w, top, fraction * w, bottom));
    }
}
