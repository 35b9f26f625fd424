// The state behind the plot's profile: statistics for any segment, the depth mode for a model 5
// one (tracks, their shared window, the readout at the pointer's depth), the computer's clock;
// and the plot's export dialog writing NetCDF for a ".nc" name.
#include "export/page/segment_plot.h"
#include "export/page/segment_profile.h"
#include "shell/define.h"
#include "store/clock_log.h"
#include "store/data_files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <netcdf.h>

#include <cmath>

namespace {
constexpr qint64 kT0 = 1741608000000LL; // 2025-03-10 12:00:00 UTC

class ProfileState : public testing::Test {
  protected:
    void SetUp() override {
        ensureApp();
        ASSERT_TRUE(m_docs.isValid());
        QDir().mkpath(dataFolderPath(m_docs.path()));
        // The view test's cast (tests/screens/data/documents) and its heading instrument.
        const QString fixtures =
            QStringLiteral(VESK_TEST_DATA_DIR "/../../screens/data/documents/.vesk.data/");
        for (const char* name : {"55-3.txt", "56-5.txt", "57-7.txt"})
            ASSERT_TRUE(QFile::copy(fixtures + QLatin1String(name), path(QLatin1String(name))));
    }
    QString path(const QString& name) const {
        return dataFolderPath(m_docs.path()) + QLatin1Char('/') + name;
    }

    void openAndWait(SegmentProfileState& state, const QString& name) {
        QSignalSpy loaded(&state, &SegmentProfileState::loadedChanged);
        ASSERT_TRUE(state.open(name, 1));
        EXPECT_TRUE(state.loading());
        ASSERT_TRUE(loaded.wait(10000) || !state.loading());
        ASSERT_FALSE(state.loading());
    }
    static void depthModeAndWait(SegmentProfileState& state) {
        QSignalSpy loaded(&state, &SegmentProfileState::loadedChanged);
        state.setDepthMode(true);
        ASSERT_TRUE(state.loading());
        ASSERT_TRUE(loaded.wait(10000) || !state.loading());
        ASSERT_FALSE(state.loading());
    }

    QTemporaryDir m_docs;
};

TEST_F(ProfileState, StatisticsForAnySegmentDepthModeForModelFive) {
    SegmentProfileState state;
    state.setDocuments(m_docs.path());
    EXPECT_FALSE(state.open(QStringLiteral("notes.txt"), 1));
    openAndWait(state, QStringLiteral("55-3.txt"));
    EXPECT_FALSE(state.available());
    EXPECT_FALSE(state.ready());
    EXPECT_EQ(state.statsText(), QStringLiteral("伽玛 2 个读数，最小 5，最大 65535，平均 32770.0"));
    EXPECT_EQ(state.message(), QStringLiteral("按深度只用于深度文件（型号 5）"));

    // The time plot takes the passes; the tracks, every sample of every instrument, only come
    // with the depth mode, and keep the statistics.
    openAndWait(state, QStringLiteral("56-5.txt"));
    EXPECT_EQ(state.passes().size(), 5u);
    EXPECT_FALSE(state.ready());
    EXPECT_TRUE(state.trackLabels().isEmpty());
    EXPECT_TRUE(state.message().isEmpty());
    depthModeAndWait(state);
    ASSERT_TRUE(state.ready());
    EXPECT_TRUE(state.message().isEmpty());
    EXPECT_TRUE(state.statsText().startsWith(QStringLiteral("深度 180 个读数")))
        << state.statsText().toStdString();
    EXPECT_EQ(state.trackLabels(), (QStringList{QStringLiteral("速度"), QStringLiteral("方位"),
                                                QStringLiteral("俯仰"), QStringLiteral("横滚")}));
    EXPECT_EQ(state.passes().size(), 5u);
    EXPECT_EQ(state.depthSpanText(), QStringLiteral("深度 0.600 — 21.400"));

    // Zoom and pan move one window that every track reads.
    const double y11 = state.yOfDepth(11, 400);
    state.zoom(0.5, y11 / 400);
    EXPECT_NEAR(state.viewBottom() - state.viewTop(), 10.4, 1e-9);
    EXPECT_NEAR(state.yOfDepth(11, 400), y11, 1e-9);
    // 5.8 m to 16.2 m: seconds 40 to 60 down and 120 to 140 up, whose headings they are.
    const ReducedTrack heading = state.reduced(1, 400);
    EXPECT_EQ(heading.rows, 400);
    EXPECT_EQ(heading.lowest, 40);
    EXPECT_EQ(heading.highest, 140);
    state.pan(0.25); // 8.4 m to 18.8 m
    EXPECT_NEAR(state.viewTop(), 8.4, 1e-9);
    EXPECT_EQ(state.reduced(1, 400).lowest, 45);

    // The readout at the pointer's depth gives the samples there; it keeps its depth when the
    // view moves.
    state.resetView();
    state.pointAt(state.yOfDepth(11, 400) / 400);
    EXPECT_TRUE(state.readout().startsWith(QStringLiteral("深度 11.000  下行：速度 150  方位 50.00")))
        << state.readout().toStdString();
    EXPECT_TRUE(
        state.readout().contains(QStringLiteral("上行：速度 230  方位 130.00  俯仰 5.00  横滚 -13.00")));
    state.zoom(0.5, 0);
    EXPECT_NEAR(state.pointerFraction(), state.yOfDepth(11, 1), 1e-9);
    state.clearPointer();
    EXPECT_TRUE(state.readout().isEmpty());

    // Closing lets go of everything, also of a load still under way.
    ASSERT_TRUE(state.open(QStringLiteral("56-5.txt"), 1));
    state.close();
    EXPECT_FALSE(state.depthMode());
    EXPECT_FALSE(state.loading());
    QSignalSpy loaded(&state, &SegmentProfileState::loadedChanged);
    EXPECT_FALSE(loaded.wait(500));
    EXPECT_TRUE(state.passes().empty());
    EXPECT_TRUE(state.trackLabels().isEmpty());
    EXPECT_TRUE(state.statsText().isEmpty());
}

TEST_F(ProfileState, OnTheComputersClock) {
    SegmentProfileState state;
    state.setDocuments(m_docs.path());
    state.setDepthMode(true); // nothing open: nothing to load yet
    EXPECT_FALSE(state.loading());
    openAndWait(state, QStringLiteral("56-5.txt"));
    QSignalSpy loaded(&state, &SegmentProfileState::loadedChanged);
    state.setComputerClock(true); // reloads
    ASSERT_TRUE(loaded.wait(10000) || !state.loading());
    EXPECT_FALSE(state.ready());
    EXPECT_EQ(state.message(), QStringLiteral("此文件没有时钟记录，无法按电脑时钟校正"));
    QFile log(path(QStringLiteral("56-5.clock")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write(clockLogLine({kT0, kT0}));
    log.close();
    openAndWait(state, QStringLiteral("56-5.txt"));
    ASSERT_TRUE(state.ready());
    EXPECT_EQ(state.trackLabels(), QStringList{QStringLiteral("速度")});
    EXPECT_EQ(state.notesText(),
              QStringLiteral("57-7.txt has no clock log (57-7.clock beside it), so its times "
                             "cannot be put on the computer's clock"));
}

// The plot's export dialog offers NetCDF: a name ending in ".nc" gets a NetCDF file.
TEST_F(ProfileState, PlotExportWritesNetCdfForANcName) {
    SegmentPlotState plot;
    plot.setDocuments(m_docs.path());
    QSignalSpy loaded(&plot, &SegmentPlotState::loadedChanged);
    ASSERT_TRUE(plot.open(QStringLiteral("56-5.txt"), 1));
    ASSERT_TRUE(loaded.wait(10000) || !plot.loading());
    ASSERT_TRUE(plot.ready());
    EXPECT_EQ(plot.exportTitle(), QStringLiteral("导出"));
    QSignalSpy finished(&plot, &SegmentPlotState::exportFinished);
    const QString target = m_docs.filePath(QStringLiteral("cast.nc"));
    plot.exportCsv(QUrl::fromLocalFile(target));
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_TRUE(finished.first().first().toBool());
    int id = -1;
    ASSERT_EQ(nc_open(QFile::encodeName(target).constData(), NC_NOWRITE, &id), NC_NOERR);
    int dim = -1;
    size_t rows = 0;
    nc_inq_dimid(id, "time", &dim);
    nc_inq_dimlen(id, dim, &rows);
    int segment = 0;
    nc_get_att_int(id, NC_GLOBAL, "segment", &segment);
    nc_close(id);
    EXPECT_EQ(rows, 180u);
    EXPECT_EQ(segment, 1);
    EXPECT_TRUE(plot.exportStatus().startsWith(QStringLiteral("已导出 180 行：")));
}
} // namespace
