#pragma once

#include "export/page/segment_plot.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The plot state as a QML type; all of its behaviour is in SegmentPlotState.
class SegmentPlot : public SegmentPlotState {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit SegmentPlot(QObject* parent = nullptr) : SegmentPlotState(parent) {}
};

// One chart of a segment plot: a value column against time over the plot's visible span,
// drawn from the per-pixel-column minimum and maximum.
class PlotChart : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(SegmentPlot* plot READ plot WRITE setPlot NOTIFY plotChanged)
    Q_PROPERTY(int column READ column WRITE setColumn NOTIFY plotChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY plotChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY plotChanged)
    // What the chart draws now (the view test reads them).
    Q_PROPERTY(double shownMinimum READ shownMinimum NOTIFY shownChanged)
    Q_PROPERTY(double shownMaximum READ shownMaximum NOTIFY shownChanged)
    Q_PROPERTY(int shownColumns READ shownColumns NOTIFY shownChanged)

  public:
    explicit PlotChart(QQuickItem* parent = nullptr);

    SegmentPlot* plot() const { return m_plot; }
    void setPlot(SegmentPlot* plot);
    int column() const { return m_column; }
    void setColumn(int column);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    QString label() const { return m_label; }
    void setLabel(const QString& label);
    double shownMinimum() const { return m_shownMin; }
    double shownMaximum() const { return m_shownMax; }
    int shownColumns() const { return m_shownColumns; }

    void paint(QPainter* painter) override;

  signals:
    void plotChanged();
    void shownChanged();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

  private:
    // Takes the reduction on the GUI thread; paint() may run on the render thread while the
    // GUI thread waits, so it only reads what this stored.
    void refresh();

    QPointer<SegmentPlot> m_plot;
    int m_column = 0;
    QColor m_color = QColor(QStringLiteral("#4fc3f7"));
    QString m_label;
    int m_decimals = 0;
    std::vector<unsigned char> m_filled;
    std::vector<double> m_min, m_max;
    std::vector<TimeTick> m_ticks;
    qint64 m_from = 0, m_to = 1;
    double m_pointer = -1;
    double m_shownMin = 0, m_shownMax = 0;
    int m_shownColumns = 0;
};
