// The views' face: its list models follow the state with row changes a view can replay, its
// areas signal only when their values change, and the read's progress text.
#include "screens/feedback.h"
#include "screens/page/home_face.h"
#include "screens/row_models.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>

#include <random>

namespace {

const QTimeZone kZone(QByteArrayLiteral("UTC"));
const qint64 kNow = QDateTime(QDate(2025, 3, 10), QTime(10, 30, 40), kZone).toMSecsSinceEpoch();

// What a view holds after following a model's row signals from an empty start: rows inserted
// are read at the moment they arrive, rows removed dropped, changed ones read again.
template <typename Model, typename Row> struct Follower {
    QList<Row> rows;
    Follower(Model& model, std::function<Row(int)> read) {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, read](const QModelIndex&, int first, int last) {
                             for (int i = first; i <= last; ++i)
                                 rows.insert(i, read(i));
                         });
        QObject::connect(
            &model, &QAbstractItemModel::rowsRemoved, &model,
            [this](const QModelIndex&, int first, int last) { rows.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this, read](const QModelIndex& from, const QModelIndex& to) {
                             for (int i = from.row(); i <= to.row(); ++i)
                                 rows[i] = read(i);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this, &model, read] {
            rows.clear();
            for (int i = 0; i < model.rowCount(); ++i)
                rows.append(read(i));
        });
    }
};

using Row = RowsModel::Row;
QList<Row> rowsOf(const QString& keys, int value = 0) {
    QList<Row> rows;
    for (const QChar k : keys)
        rows.append({QString(k), {value}});
    return rows;
}

struct SyncCase {
    const char* name;
    QList<Row> from, to;
    int inserted, removed, changed;
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.name;
}
class RowsSync : public testing::TestWithParam<SyncCase> {};
TEST_P(RowsSync, ChangesOnlyWhatDiffers) {
    const SyncCase& c = GetParam();
    RowsModel model({"value"});
    model.sync(c.from);
    Follower<RowsModel, Row> view(model, [&](int i) { return model.rows()[i]; });
    view.rows = model.rows();
    int inserted = 0, removed = 0, changed = 0;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                     [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                     [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged, &model,
        [&](const QModelIndex& from, const QModelIndex& to) { changed += to.row() - from.row() + 1; });
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&model, &RowsModel::countChanged);
    model.sync(c.to);
    EXPECT_EQ(model.rows(), c.to);
    EXPECT_EQ(view.rows, c.to);
    EXPECT_EQ(inserted, c.inserted);
    EXPECT_EQ(removed, c.removed);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(counts.count(), c.from.size() == c.to.size() ? 0 : 1);
}
QList<Row> withValue(QList<Row> rows, int index, int value) {
    rows[index].values = {value};
    return rows;
}
INSTANTIATE_TEST_SUITE_P(
    Cases, RowsSync,
    testing::Values(SyncCase{"Unchanged", rowsOf("abc"), rowsOf("abc"), 0, 0, 0},
                    SyncCase{"FromEmpty", {}, rowsOf("ab"), 2, 0, 0},
                    SyncCase{"AppendOne", rowsOf("ab"), rowsOf("abc"), 1, 0, 0},
                    SyncCase{"InsertInFront", rowsOf("bc"), rowsOf("abc"), 1, 0, 0},
                    SyncCase{"RemoveMiddle", rowsOf("abc"), rowsOf("ac"), 0, 1, 0},
                    SyncCase{"ValueOfOne", rowsOf("abc"), withValue(rowsOf("abc"), 1, 7), 0, 0, 1},
                    SyncCase{"Clear", rowsOf("abc"), {}, 0, 3, 0},
                    SyncCase{"RepeatedKeys", rowsOf("xxy"), rowsOf("xyxy"), 1, 0, 0},
                    SyncCase{"Reversed", rowsOf("abc"), rowsOf("cba"), 2, 2, 0}),
    [](const testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

// Any sequence of lists, repeated keys included: a view that follows the signals holds what the
// model holds, and that is the list given.
TEST(RowsSync, AViewFollowingTheSignalsEndsWhereTheModelIs) {
    RowsModel model({"value"});
    Follower<RowsModel, Row> view(model, [&](int i) { return model.rows()[i]; });
    std::mt19937 random(20);
    for (int round = 0; round < 400; ++round) {
        QList<Row> next;
        const int size = static_cast<int>(random() % 8);
        for (int i = 0; i < size; ++i)
            next.append({QString(QChar(static_cast<char16_t>(u'a' + random() % 4))),
                         {static_cast<int>(random() % 2)}});
        model.sync(next);
        ASSERT_EQ(model.rows(), next) << "round " << round;
        ASSERT_EQ(view.rows, next) << "round " << round;
        ASSERT_EQ(model.count(), next.size());
    }
}

TEST(RowsModel, ValuesByRoleName) {
    RowsModel model({"label", "selected"});
    model.sync({{QStringLiteral("3"), {QStringLiteral("127.0.0.1:4000"), true}}});
    EXPECT_EQ(model.value(0, "label").toString(), QStringLiteral("127.0.0.1:4000"));
    EXPECT_TRUE(model.value(0, "selected").toBool());
    EXPECT_FALSE(model.value(0, "tooltip").isValid());
    EXPECT_FALSE(model.value(1, "label").isValid());
    EXPECT_EQ(model.roleNames().value(Qt::UserRole + 1), QByteArray("selected"));
}

// The log as the page keeps it: `total` lines logged, the newest 100 of them, newest first.
struct Log {
    QStringList lines;
    qint64 total = 0;
    void add(const QString& line) {
        lines.insert(0, line);
        ++total;
        if (lines.size() > 100)
            lines.removeLast();
    }
};

TEST(LogModel, NewLinesAreRowsOnTopAndTheOldestLeaveAtTheBottom) {
    LogModel model;
    Follower<LogModel, QString> view(model, [&](int i) { return model.lines()[i]; });
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    Log log;
    for (int i = 0; i < 95; ++i)
        log.add(QStringLiteral("line %1").arg(i));
    model.sync(log.lines, log.total);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 94);

    // Twelve more (a reply block) in one frame: twelve rows on top, seven gone at the bottom.
    for (int i = 95; i < 107; ++i)
        log.add(QStringLiteral("line %1").arg(i));
    model.sync(log.lines, log.total);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 0);
    EXPECT_EQ(inserted[1][2].toInt(), 11);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 88);
    EXPECT_EQ(removed[0][2].toInt(), 94);
    EXPECT_EQ(model.lines(), log.lines);
    EXPECT_EQ(model.lines().first(), QStringLiteral("line 106"));

    // The same line again is a new row too.
    log.add(QStringLiteral("line 106"));
    model.sync(log.lines, log.total);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(model.lines(), log.lines);

    // More than the log keeps since the last frame: all rows new.
    for (int i = 0; i < 250; ++i)
        log.add(QStringLiteral("burst %1").arg(i));
    model.sync(log.lines, log.total);
    EXPECT_EQ(model.lines(), log.lines);
    EXPECT_EQ(model.count(), 100);

    // Nothing new: nothing happens.
    const int signalsBefore = static_cast<int>(inserted.count() + removed.count());
    model.sync(log.lines, log.total);
    EXPECT_EQ(inserted.count() + removed.count(), signalsBefore);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(view.rows, log.lines);

    // A log emptied without new lines: the rows go.
    model.sync({}, log.total);
    EXPECT_EQ(model.count(), 0);
    EXPECT_EQ(view.rows, QStringList());
    // Lines that do not continue what it shows: it starts over.
    model.sync({QStringLiteral("b"), QStringLiteral("a")}, log.total + 1);
    EXPECT_EQ(model.lines(), (QStringList{"b", "a"}));
    EXPECT_EQ(view.rows, model.lines());
}

struct ProgressCase {
    const char* name;
    DownloadProgress progress;
    qint64 now;
    const char* counts;
    const char* pace;
    double fraction;
};
void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}
class ReadProgressText : public testing::TestWithParam<ProgressCase> {};
TEST_P(ReadProgressText, CountsPaceAndBar) {
    const ProgressCase& c = GetParam();
    const feedback::ReadProgress shown = feedback::readProgress(c.progress, c.now);
    EXPECT_EQ(shown.counts, QString::fromUtf8(c.counts));
    EXPECT_EQ(shown.pace, QString::fromUtf8(c.pace));
    EXPECT_DOUBLE_EQ(shown.fraction, c.fraction);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadProgressText,
    testing::Values(
        ProgressCase{"JustPressed", {0, 65534, kNow}, kNow, "已读取 0 条 / 最多 65534 条", "", 0},
        ProgressCase{
            "NothingYetAfterASecond", {0, 65534, kNow}, kNow + 1000, "已读取 0 条 / 最多 65534 条", "", 0},
        ProgressCase{"HalfASecondIn",
                     {30000, 65534, kNow},
                     kNow + 500,
                     "已读取 30000 条 / 最多 65534 条",
                     "每秒 60000 条，最多还需 1 秒",
                     30000.0 / 65534},
        ProgressCase{"SlowInstrument",
                     {1000, 65534, kNow},
                     kNow + 10000,
                     "已读取 1000 条 / 最多 65534 条",
                     "每秒 100 条，最多还需 10 分 46 秒",
                     1000.0 / 65534},
        ProgressCase{"WholeRing",
                     {4095, 4095, kNow},
                     kNow + 2000,
                     "已读取 4095 条 / 最多 4095 条",
                     "每秒 2048 条，最多还需 0 秒",
                     1},
        ProgressCase{"RingNotKnown",
                     {10, 0, kNow},
                     kNow + 1000,
                     "已读取 10 条 / 最多 0 条",
                     "每秒 10 条，最多还需 0 秒",
                     0}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

// The face over a page of its own.
struct FaceFixture {
    TempServices env{Clock::fixed(kNow, kZone)};
    MyHomeStateBuilder page{env.services};
    HomeFace face{page};
    FaceFixture() { ensureApp(); }
    void redraw(const std::function<void()>& change) {
        page.setState(change);
        page.flushRedraw();
    }
};

// Which of the face's areas signalled during `step`.
QStringList areasSignalled(HomeFace& face, const std::function<void()>& step) {
    const std::pair<const char*, void (HomeFace::*)()> areas[] = {
        {"tab", &HomeFace::tabChanged},           {"instrument", &HomeFace::instrumentChanged},
        {"schedule", &HomeFace::scheduleChanged}, {"controls", &HomeFace::controlsChanged},
        {"read", &HomeFace::readProgressChanged}, {"files", &HomeFace::filesChanged},
        {"generate", &HomeFace::generateChanged}, {"video", &HomeFace::videoChanged},
        {"burn", &HomeFace::burnChanged},
    };
    QStringList fired;
    std::vector<QMetaObject::Connection> connections;
    for (const auto& [name, signal] : areas)
        connections.push_back(
            QObject::connect(&face, signal, &face, [&fired, name = QString::fromLatin1(name)] {
                if (!fired.contains(name))
                    fired.append(name);
            }));
    step();
    for (const auto& c : connections)
        QObject::disconnect(c);
    return fired;
}

TEST(HomeFace, EachChangeSignalsOnlyItsArea) {
    FaceFixture f;
    EXPECT_EQ(areasSignalled(f.face, [&] { f.redraw({}); }), QStringList());
    EXPECT_EQ(areasSignalled(f.face, [&] { f.redraw([&] { f.page.log(QStringLiteral("OK")); }); }),
              QStringList());
    EXPECT_EQ(f.face.log()->lines(), QStringList{"OK"});
    EXPECT_EQ(areasSignalled(f.face, [&] { f.redraw([&] { f.page.tabIndex = 0; }); }), QStringList{"tab"});
    EXPECT_EQ(f.face.tabIndex(), 0);
    EXPECT_EQ(areasSignalled(f.face, [&] { f.redraw([&] { f.page.device.serialNumber = 77; }); }),
              QStringList{"instrument"});
    EXPECT_TRUE(f.face.commandRowVisible());
    EXPECT_EQ(
        areasSignalled(f.face, [&] { f.redraw([&] { f.page.talk.command = QStringLiteral("get 9 -10"); }); }),
        (QStringList{"controls", "read"}));
    EXPECT_EQ(f.face.readTitle(), QStringLiteral("停止读取"));
    EXPECT_TRUE(f.face.readProgressVisible());
    EXPECT_EQ(
        areasSignalled(f.face, [&] { f.redraw([&] { f.page.selectedFile = QStringLiteral("77-5.txt"); }); }),
        QStringList{"files"});
    EXPECT_TRUE(f.face.trimActive());
    EXPECT_EQ(areasSignalled(f.face, [&] { f.redraw([&] { f.page.workingTimes[1] = kNow + 60000; }); }),
              (QStringList{"schedule", "controls"}));
    EXPECT_EQ(f.face.startStopTitle(), QStringLiteral("按计划启动"));
}

TEST(HomeFace, TheListsFollowTheState) {
    FaceFixture f;
    f.redraw([&] {
        f.page.clientIds = {3, 5};
        f.page.clientAddresses = {QStringLiteral("127.0.0.1:4000"), QStringLiteral("127.0.0.1:4001")};
        f.page.selectedClient = 3;
        f.page.files = {MyFileInfo{QStringLiteral("77-5.txt"), kNow - 3600000, kNow, 2048, kNow}};
        f.page.summaryLines = {QStringLiteral("newest"), QStringLiteral("oldest")};
        f.page.summaryDurations = {18000000, 3600000};
    });
    ASSERT_EQ(f.face.instruments()->count(), 2);
    EXPECT_TRUE(f.face.instruments()->value(0, "selected").toBool());
    EXPECT_EQ(f.face.instruments()->value(1, "label").toString(), QStringLiteral("127.0.0.1:4001"));
    EXPECT_EQ(f.face.files()->value(0, "detail").toString(),
              QStringLiteral("09:30:40     10:30:40     2.00 KB"));
    EXPECT_FALSE(f.face.files()->value(0, "selected").toBool());
    EXPECT_DOUBLE_EQ(f.face.segments()->value(0, "fraction").toDouble(), 0.5);
    EXPECT_EQ(f.face.segments()->value(1, "line").toString(), QStringLiteral("oldest"));

    // Selecting the other instrument changes two rows in place; a file selected marks its card.
    QSignalSpy removed(f.face.instruments(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(f.face.instruments(), &QAbstractItemModel::dataChanged);
    f.redraw([&] {
        f.page.selectedClient = 5;
        f.page.selectedFile = QStringLiteral("77-5.txt");
    });
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(f.face.instruments()->value(1, "selected").toBool());
    EXPECT_TRUE(f.face.files()->value(0, "selected").toBool());
    EXPECT_EQ(f.face.selectedFile(), QStringLiteral("77-5.txt"));

    // The first instrument leaves: its row goes, the other stays.
    f.redraw([&] {
        f.page.clientIds = {5};
        f.page.clientAddresses = {QStringLiteral("127.0.0.1:4001")};
    });
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(f.face.instrumentColumns(), 1);
    EXPECT_EQ(f.face.instruments()->value(0, "label").toString(), QStringLiteral("127.0.0.1:4001"));
}

// The range dialog's video choices as the user set them, or the dialog's defaults.
TEST(HomeFace, VideoChoicesWithTheirDefaults) {
    FaceFixture f;
    EXPECT_EQ(f.face.videoOffset(), QStringLiteral("0"));
    EXPECT_EQ(f.face.videoFontSize(), QString());
    EXPECT_FALSE(f.face.videoEnglishLabels());
    EXPECT_FALSE(f.face.videoAtTop());
    EXPECT_TRUE(f.face.videoFieldNames().isEmpty());
    f.page.setVideoOption(QStringLiteral("offset"), QStringLiteral("-2.5"));
    f.page.setVideoOption(QStringLiteral("labels"), QStringLiteral("en"));
    f.page.setVideoOption(QStringLiteral("position"), QStringLiteral("top"));
    f.page.setVideoOption(QStringLiteral("fields"), QStringList{"depth", "speed"});
    f.page.setVideoOption(QStringLiteral("burn"), true);
    EXPECT_EQ(areasSignalled(f.face, [&] { f.page.flushRedraw(); }), QStringList{"video"});
    EXPECT_EQ(f.face.videoOffset(), QStringLiteral("-2.5"));
    EXPECT_TRUE(f.face.videoEnglishLabels());
    EXPECT_TRUE(f.face.videoAtTop());
    EXPECT_EQ(f.face.videoFieldNames(), (QStringList{"depth", "speed"}));
    EXPECT_TRUE(f.face.videoBurn());
    EXPECT_FALSE(f.face.videoHideAbsent());
}

// With a window that reports its frames, new values wait for the frame that shows the last
// ones (and a rest after it), and then the newest state is shown in one go; a redraw that
// changes nothing owes no frame, and a frame that never comes holds changes only briefly.
TEST(HomeFace, FollowsTheFramesTheWindowPresents) {
    FaceFixture f;
    // No frames reported: every redraw is shown at once.
    f.redraw([&] { f.page.log(QStringLiteral("a")); });
    EXPECT_EQ(f.face.log()->count(), 1);

    f.face.framePresented();
    f.redraw([&] { f.page.log(QStringLiteral("b")); }); // shown; a frame is owed now
    EXPECT_EQ(f.face.log()->lines().first(), QStringLiteral("b"));
    f.redraw([&] { f.page.log(QStringLiteral("c")); });
    f.redraw([&] { f.page.device.serialNumber = 77; });
    EXPECT_EQ(f.face.log()->lines().first(), QStringLiteral("b"));
    EXPECT_FALSE(f.face.commandRowVisible());
    QSignalSpy rows(f.face.log(), &QAbstractItemModel::rowsInserted);
    f.face.framePresented();
    ASSERT_TRUE(rows.wait(HomeFace::kFrameWaitMs * 20));
    EXPECT_EQ(rows.count(), 1);
    EXPECT_EQ(f.face.log()->lines(), (QStringList{"c", "b", "a"}));
    EXPECT_TRUE(f.face.commandRowVisible());

    FaceFixture g;
    g.face.framePresented();
    g.redraw({});
    g.redraw([&] { g.page.log(QStringLiteral("d")); });
    EXPECT_EQ(g.face.log()->lines().first(), QStringLiteral("d"));
    // The frame for "d" never comes: "e" is shown a little later all the same.
    g.redraw([&] { g.page.log(QStringLiteral("e")); });
    EXPECT_EQ(g.face.log()->lines().first(), QStringLiteral("d"));
    QSignalSpy later(g.face.log(), &QAbstractItemModel::rowsInserted);
    EXPECT_TRUE(later.wait(HomeFace::kFrameWaitMs * 20));
    EXPECT_EQ(g.face.log()->lines().first(), QStringLiteral("e"));
}

// While a read runs, the view takes the newest count and lines at the read's pace, however fast
// the display shows a frame: no sooner than kReadFrameMs after the last, and then all of them.
TEST(HomeFace, ARunningReadIsShownAtItsOwnPace) {
    FaceFixture f;
    f.face.framePresented();
    f.redraw([&] { f.page.talk.command = QStringLiteral("get 9 -10"); }); // shown; a frame owed
    ASSERT_TRUE(f.face.readProgressVisible());
    QElapsedTimer sinceShown;
    sinceShown.start();
    f.redraw([&] { f.page.log(QStringLiteral("9 1.5 2.5")); });
    f.redraw([&] { f.page.log(QStringLiteral("8 1.5 2.5")); });
    QSignalSpy rows(f.face.log(), &QAbstractItemModel::rowsInserted);
    f.face.framePresented(); // a display that took no time at all
    ASSERT_TRUE(rows.wait(HomeFace::kReadFrameMs * 20));
    // Timers may fire a little early (coarse timers: 5 %).
    EXPECT_GE(sinceShown.elapsed(), HomeFace::kReadFrameMs * 9 / 10);
    EXPECT_EQ(f.face.log()->lines(), (QStringList{"8 1.5 2.5", "9 1.5 2.5"}));
}

} // namespace
