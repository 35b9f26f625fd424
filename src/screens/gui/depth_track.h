#pragma once

#include "export/page/segment_profile.h"
#include "screens/gui/plot_chart.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The profile state as a QML type; all of its behaviour is in SegmentProfileState.
class SegmentProfile : public SegmentProfileState {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit SegmentProfile(QObject* parent = nullptr) : SegmentProfileState(parent) {}
};

// One track of the depth mode: a value across, the depth down, over the profile's visible
// depths; each pixel row draws the range of the row's samples, the way down and the way up in
// their two colours.
class DepthTrackChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SegmentProfile* profile READ profile WRITE setProfile NOTIFY trackChanged)
    Q_PROPERTY(int track READ track WRITE setTrack NOTIFY trackChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY trackChanged)
    // The leftmost track labels the depths.
    Q_PROPERTY(bool depthLabels READ depthLabels WRITE setDepthLabels NOTIFY trackChanged)
    // What it draws now (the view test reads them).
    Q_PROPERTY(double shownTop READ shownTop NOTIFY shownChanged)
    Q_PROPERTY(double shownBottom READ shownBottom NOTIFY shownChanged)
    Q_PROPERTY(int shownRows READ shownRows NOTIFY shownChanged)
    Q_PROPERTY(double shownLowest READ shownLowest NOTIFY shownChanged)
    Q_PROPERTY(double shownHighest READ shownHighest NOTIFY shownChanged)

  public:
    explicit DepthTrackChart(QQuickItem* parent = nullptr);

    SegmentProfile* profile() const { return m_profile; }
    void setProfile(SegmentProfile* profile);
    int track() const { return m_track; }
    void setTrack(int track);
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    bool depthLabels() const { return m_depthLabels; }
    void setDepthLabels(bool on);
    double shownTop() const { return m_top; }
    double shownBottom() const { return m_bottom; }
    int shownRows() const { return m_reduced.filledRows; }
    double shownLowest() const { return m_reduced.lowest; }
    double shownHighest() const { return m_reduced.highest; }

    void paint(QPainter* painter) override;

  signals:
    void trackChanged();
    void shownChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    // Takes the reduction on the GUI thread; paint() only reads what this stored.
    void refresh();

    QPointer<SegmentProfile> m_profile;
    int m_track = 0;
    QString m_label;
    bool m_depthLabels = false;
    int m_decimals = 0;
    ReducedTrack m_reduced;
    std::vector<double> m_ticks;
    double m_top = 0, m_bottom = 1;
    double m_pointer = -1;
    QColor m_colors[3];
};

// The passes of a model 5 segment as a band of colours along the time plot's visible span.
class PassBand : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SegmentPlot* plot READ plot WRITE setPlot NOTIFY sourcesChanged)
    Q_PROPERTY(SegmentProfile* profile READ profile WRITE setProfile NOTIFY sourcesChanged)
    // Passes drawn now (the view test reads it).
    Q_PROPERTY(int shownPasses READ shownPasses NOTIFY shownChanged)

  public:
    explicit PassBand(QQuickItem* parent = nullptr);
    SegmentPlot* plot() const { return m_plot; }
    void setPlot(SegmentPlot* plot);
    SegmentProfile* profile() const { return m_profile; }
    void setProfile(SegmentProfile* profile);
    int shownPasses() const { return static_cast<int>(m_spans.size()); }
    void paint(QPainter* painter) override;

  signals:
    void sourcesChanged();
    void shownChanged();

  private:
    void refresh();
    struct Span {
        double from, to; // fractions of the width
        QColor color;
        QString label;
    };
    QPointer<SegmentPlot> m_plot;
    QPointer<SegmentProfile> m_profile;
    std::vector<Span> m_spans;
};
