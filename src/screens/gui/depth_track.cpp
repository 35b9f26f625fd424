/*
 * Draws a measured value against depth, one range per pixel row, and a segment's passes as
 * coloured spans over the visible time. Both items work in two steps. Their sources' signals and
 * the setters that change the data lead to refresh(), which copies what is to be shown into
 * members and asks for a repaint; paint() then needs just those members and the item's size. A
 * null source or one that is not ready leaves the item without data instead of with old data.
 */
#include "screens/gui/depth_track.h"
#include "screens/gui/follow_source.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// paint() splits this row in two, the label in the upper 10 pixels and the value range in the
// lower 10. refresh() takes the same height off before counting rows, so the rows and the plot
// area agree.
constexpr double kTop = 20; // the label row
constexpr double kSide = 6; // space either side of the values
const QColor kBackground(0x26, 0x26, 0x26);
const QColor kGrid(0x3c, 0x3c, 0x3c);
const QColor kText(0x9e, 0x9e, 0x9e);
} // namespace

DepthTrackChart::DepthTrackChart(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    // The directions double as indices into m_colors, which has three entries, so their values
    // must stay within 0 to 2.
    m_colors[ReducedTrack::Down] = QColor(SegmentProfileState::downColor());
    m_colors[ReducedTrack::Up] = QColor(SegmentProfileState::upColor());
    m_colors[ReducedTrack::Rest] = QColor(SegmentProfileState::restColor());
}

void DepthTrackChart::setProfile(SegmentProfile* profile) {
    // The connections only report later changes, so a new profile also needs the refresh() below
    // to show what it already holds.
    if (!followSource(m_profile, profile, this, &DepthTrackChart::refresh,
                      &SegmentProfileState::loadedChanged, &SegmentProfileState::viewChanged,
                      &SegmentProfileState::readoutChanged))
        return;
    emit trackChanged();
    refresh();
}

void DepthTrackChart::setTrack(int track) {
    if (m_track == track)
        return;
    // Stored unchecked: refresh() tests the index against the profile, so the views may set track
    // and profile in either order.
    m_track = track;
    emit trackChanged();
    refresh();
}

void DepthTrackChart::setLabel(const QString& label) {
    if (m_label == label)
        return;
    m_label = label;
    emit trackChanged();
    update();
}

void DepthTrackChart::setDepthLabels(bool on) {
    if (m_depthLabels == on)
        return;
    m_depthLabels = on;
    emit trackChanged();
    update();
}

void DepthTrackChart::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // The reduction has one entry per pixel row, so a new size needs a new one; a mere move does
    // not.
    if (newGeometry.size() != oldGeometry.size())
        refresh();
}

void DepthTrackChart::refresh() {
    // Cleared before the checks, so that a profile gone or not ready cannot leave old strokes on
    // screen. The depths m_top and m_bottom do keep their last values.
    m_reduced = ReducedTrack{};
    m_ticks.clear();
    // Negative means no pointer line; paint() draws one from 0 up.
    m_pointer = -1;
    // Rounded up so a partly visible last row still gets samples: a height of 320.4 leaves 300.4
    // and asks for 301 rows.
    const int rows = static_cast<int>(std::ceil(height() - kTop));
    if (m_profile && m_profile->ready() && rows > 0 && m_track >= 0 &&
        m_track < static_cast<int>(m_profile->profile().tracks.size())) {
        m_reduced = m_profile->reduced(m_track, rows);
        m_top = m_profile->viewTop();
        m_bottom = m_profile->viewBottom();
        m_decimals = m_profile->profile().tracks[static_cast<size_t>(m_track)].column.decimals;
        m_ticks = depthTicks(m_top, m_bottom, rows, 60);
        m_pointer = m_profile->pointerFraction();
    }
    emit shownChanged();
    update();
}

void DepthTrackChart::paint(QPainter* painter) {
    const double w = width(), h = height();
    painter->fillRect(QRectF(0, 0, w, h), kBackground);
    QFont font = painter->font();
    font.setPixelSize(11);
    painter->setFont(font);
    painter->setPen(kText);
    painter->drawText(QRectF(kSide, 0, w - 2 * kSide, kTop / 2), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    const double plotTop = kTop, plotHeight = h - kTop;
    // yOf() divides by the depth span, so an empty one must stop here. Written as a negated
    // comparison, the test also stops on NaN.
    if (plotHeight <= 0 || !(m_bottom > m_top))
        return;
    // Depth grows downwards: with 10 to 30 visible over 400 pixels, depth 15 lands at 20 + 5 / 20
    // * 400 = 120.
    const auto yOf = [&](double depth) {
        return plotTop + (depth - m_top) / (m_bottom - m_top) * plotHeight;
    };
    for (double d : m_ticks) {
        const double y = yOf(d);
        painter->setPen(QPen(kGrid, 0));
        painter->drawLine(QLineF(0, y, w, y));
        if (m_depthLabels) {
            painter->setPen(kText);
            // Above its line, unless that would run into the header rows.
            const QRectF box = y - 14 >= plotTop ? QRectF(2, y - 14, w / 2, 14) : QRectF(2, y, w / 2, 14);
            painter->drawText(box, Qt::AlignLeft | (y - 14 >= plotTop ? Qt::AlignBottom : Qt::AlignTop),
                              QString::number(d, 'g', 6));
        }
    }
    // Without a filled row there is no range to print or scale by; the pointer line is left out
    // too.
    if (m_reduced.filledRows == 0)
        return;
    painter->setPen(kText);
    // Elided rather than cut by the next track in a narrow window.
    const QString range = QStringLiteral("%1 … %2").arg(QString::number(m_reduced.lowest, 'f', m_decimals),
                                                        QString::number(m_reduced.highest, 'f', m_decimals));
    painter->drawText(
        QRectF(kSide, kTop / 2, w - 2 * kSide, kTop / 2), Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(range, Qt::ElideRight, static_cast<int>(w - 2 * kSide)));
    // A flat value sits in the middle; otherwise 5 % room either side.
    double lo = m_reduced.lowest, hi = m_reduced.highest;
    // Values 10 to 30 get a pad of 1 and span 9 to 31; a flat 40 spans 38 to 42, and a flat 0
    // spans -1 to 1. The pad keeps hi above lo, which the division below relies on.
    const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.05, 1.0);
    lo -= pad;
    hi += pad;
    const double scale = (w - 2 * kSide) / (hi - lo);
    const auto xOf = [&](double v) { return kSide + (v - lo) * scale; };
    // The rests first, the way down and up over them; each pass a line through its rows.
    for (const int d : {ReducedTrack::Rest, ReducedTrack::Down, ReducedTrack::Up}) {
        QVector<QLineF> lines;
        for (const ReducedTrack::Stroke& stroke : m_reduced.strokes) {
            if (stroke.direction != d)
                continue;
            // Starts afresh with each stroke, so no line joins the end of one pass to the start of
            // another.
            const ReducedTrack::Point* previous = nullptr;
            for (const ReducedTrack::Point& p : stroke.points) {
                const double y = plotTop + p.row + 0.5;
                const double x0 = xOf(p.min), x1 = xOf(p.max);
                // At least one pixel wide, or a row whose samples are all equal would have a line
                // of no length.
                lines.append(QLineF(x0, y, std::max(x1, x0 + 1), y));
                // The link runs from the last value of the previous row to the first of this one,
                // following the samples' order and bridging any rows between them.
                if (previous)
                    lines.append(QLineF(xOf(previous->last), plotTop + previous->row + 0.5, xOf(p.first), y));
                previous = &p;
            }
        }
        painter->setPen(QPen(m_colors[d], 0));
        painter->drawLines(lines);
    }
    if (m_pointer >= 0) {
        const double y = plotTop + m_pointer * plotHeight;
        painter->setPen(QPen(QColor(255, 255, 255, 140), 0));
        painter->drawLine(QLineF(0, y, w, y));
    }
}

PassBand::PassBand(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PassBand::setPlot(SegmentPlot* plot) {
    if (!followSource(m_plot, plot, this, &PassBand::refresh, &SegmentPlotState::viewChanged,
                      &SegmentPlotState::loadedChanged))
        return;
    emit sourcesChanged();
    refresh();
}

void PassBand::setProfile(SegmentProfile* profile) {
    // Passes are placed by time, so a change of the profile's depth view does not matter here.
    if (!followSource(m_profile, profile, this, &PassBand::refresh, &SegmentProfileState::loadedChanged))
        return;
    emit sourcesChanged();
    refresh();
}

void PassBand::refresh() {
    m_spans.clear();
    if (m_plot && m_profile && m_plot->ready()) {
        const double from = static_cast<double>(m_plot->viewFrom()),
                     to = static_cast<double>(m_plot->viewTo());
        for (const Pass& p : m_profile->passes()) {
            // Fractions of the visible time: with 1000 to 2000 in view, a pass from 900 to 1500
            // gives -0.1 and 0.5 and is clipped to 0 to 0.5. One that only touches an edge is
            // skipped.
            const double a = (static_cast<double>(p.start) - from) / (to - from);
            const double b = (static_cast<double>(p.end) - from) / (to - from);
            if (b <= 0 || a >= 1)
                continue;
            m_spans.push_back(Span{std::max(a, 0.0), std::min(b, 1.0),
                                   QColor(SegmentProfileState::passColor(p.kind)),
                                   QStringLiteral("%1 %2").arg(p.number).arg(passKindLabel(p.kind))});
        }
    }
    emit shownChanged();
    update();
}

void PassBand::paint(QPainter* painter) {
    const double w = width(), h = height();
    QFont font = painter->font();
    font.setPixelSize(10);
    painter->setFont(font);
    for (const Span& s : m_spans) {
        // Scaled by the width only here, so a resize needs no refresh().
        const QRectF r(s.from * w, 0, (s.to - s.from) * w, h);
        painter->fillRect(r, s.color);
        // The number and kind where there is room for them.
        if (r.width() > 48) {
            painter->setPen(QColor(0x21, 0x21, 0x21));
            painter->drawText(r.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter, s.label);
        }
    }
}
