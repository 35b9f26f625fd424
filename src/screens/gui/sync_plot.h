#pragma once

#include "subtitles/page/video_sync.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <vector>

// The video view's state, as the views see it: the page makes it, QML only receives it.
struct VideoSyncForeign {
    Q_GADGET
    QML_FOREIGN(VideoSyncState)
    QML_NAMED_ELEMENT(VideoSync)
    QML_UNCREATABLE("the page makes the video view's state")
};

// The small plot beside the video: the chosen value around the moment shown, the moment as a
// yellow line and a marked frame's moment as a cyan one. All it draws comes from the state.
class SyncPlot : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(VideoSyncState* sync READ sync WRITE setSync NOTIFY syncChanged)
    // How many readings it draws (the view test reads it).
    Q_PROPERTY(int shownPoints READ shownPoints NOTIFY shownChanged)

  public:
    explicit SyncPlot(QQuickItem* parent = nullptr);

    VideoSyncState* sync() const { return m_sync; }
    void setSync(VideoSyncState* sync);
    int shownPoints() const { return static_cast<int>(m_points.size()); }

    void paint(QPainter* painter) override;

  signals:
    void syncChanged();
    void shownChanged();

  private:
    // Takes what it draws on the GUI thread; paint() may run on the render thread while the GUI
    // thread waits, so it only reads what this stored.
    void refresh();

    QPointer<VideoSyncState> m_sync;
    std::vector<MomentReadings::Point> m_points;
    qint64 m_from = 0, m_to = 1;
    double m_moment = -1, m_mark = -1;
    QString m_label;
};
