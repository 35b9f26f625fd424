// The page's feedback texts and the behaviours behind them: an abandoned read, the data folder
// watch, the share fallback, trim and delete notices, the range limit and the instrument tooltip.
#include "test_support.h"

#include "link/instrument_link.h"
#include "screens/feedback.h"
#include "screens/page/home_build.h"
#include "store/folder_watch.h"
#include "store/services.h"
#include "store/upkeep.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

const QTimeZone kZone(QByteArrayLiteral("UTC"));
const qint64 kNow = QDateTime(QDate(2025, 3, 10), QTime(10, 30, 40), kZone).toMSecsSinceEpoch();

// Runs the event loop while it polls, which lets socket data, timers and queued callbacks arrive
// in the test's own thread. A plain sleep would hold them back. Returns false if the condition
// still fails after ms milliseconds.
template <typename F> bool waitFor(F done, int ms = 5000) {
    return QTest::qWaitFor(done, ms);
}

// A page over its own data folder and a pinned clock.
struct PageFixture {
    // Members are destroyed in reverse order: the page goes before the services it refers to, and
    // the temporary folder is removed last.
    QTemporaryDir documents;
    std::unique_ptr<Services> services;
    std::unique_ptr<MyHomeStateBuilder> page;

    PageFixture() {
        // The application has to exist before the services and the page are built. The data home
        // is set per fixture because the environment belongs to the whole process, and a value
        // left by an earlier test would point to that test's folder.
        ensureApp();
        // A delete's trash: this fixture's own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(documents.filePath(QStringLiteral("data-home"))));
        services = std::make_unique<Services>(documents.path(), Clock::fixed(kNow, kZone));
        page = std::make_unique<MyHomeStateBuilder>(*services);
        // Tests write straight into this folder and watch it, so it must exist before the first
        // file does.
        QDir().mkpath(services->files.folder());
    }
    // Dispose runs while the page and its services are both still alive, as members are destroyed
    // after this body.
    ~PageFixture() { page->dispose(); }

    QString path(const QString& name) const { return services->files.pathOf(name); }
    // The default mode replaces the content; pass Append to add to it. The file is closed on
    // return, so the content is on disk for the next step. A failed ASSERT leaves only this
    // helper, not the calling test.
    void write(const QString& name, const QByteArray& content,
               QIODevice::OpenMode mode = QIODevice::WriteOnly) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(mode));
        file.write(content);
    }
    // Waits for a store operation of the page and returns how it ended.
    template <typename Start> StoreOutcome run(Start start) {
        // The callback fills the optional, which also tells "not finished" from "finished with a
        // failure". On a timeout the caller gets a failed outcome instead of an empty optional.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        std::optional<StoreOutcome> outcome;
        start(StoreDone([&outcome](const StoreOutcome& o) { outcome = o; }));
        EXPECT_TRUE(waitFor([&] { return outcome.has_value(); }));
        return outcome.value_or(StoreOutcome{false, QStringLiteral("timed out")});
    }
};

// ---- label helpers ----

struct TextCase {
    const char* name;
    // The text is worked out while the parameter is built, so one table can cover functions with
    // quite different arguments and the test body merely compares.
    QString text;
    const char* expected;
};
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// In the expected texts, records is the number saved and discarded the number read but not saved.
// The abandoned flag changes the wording of a cancelled read from stopped to interrupted.
DownloadOutcome outcome(DownloadOutcome::Ending ending, qint64 records, qint64 discarded, bool abandoned) {
    DownloadOutcome o;
    o.ending = ending;
    o.records = records;
    o.discarded = discarded;
    o.abandoned = abandoned;
    return o;
}
// Serial number and model together give the identity shown in tooltips and used for the data file:
// 501 and 5 become "501-5" and "501-5.txt".
DeviceClass identified(qint64 serial, qint64 model) {
    DeviceClass d;
    d.serialNumber = serial;
    d.model = model;
    return d;
}
// Without a drift value the line ends after the offset, as the case with 2400 ms and nullopt
// shows.
ClockEstimate clockOf(qint64 offsetMs, std::optional<double> driftMsPerDay) {
    return ClockEstimate{3, offsetMs, driftMsPerDay};
}
// The status need not be a refusal: with Written, generateFailed gives an empty text, which one of
// the cases relies on.
GenerateResult refused(GenerateStatus status) {
    GenerateResult r;
    r.status = status;
    return r;
}

class FeedbackText : public testing::TestWithParam<TextCase> {};
TEST_P(FeedbackText, Reads) {
    EXPECT_EQ(GetParam().text, QString::fromUtf8(GetParam().expected));
}
// Clock values are rounded to tenths of a second with an explicit sign: -1250 ms reads -1.3, and
// -40 ms reads +0.0, so a rounded zero does not show a minus. Zero records get a sentence of their
// own for reads and trims. The prefix is empty, so a test is named by its case alone; GoogleTest
// wants those names unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    , FeedbackText,
    testing::Values(
        TextCase{"ReadSaved", feedback::downloadEnded(outcome(DownloadOutcome::Written, 37, 0, false)),
                 "已保存 37 条记录"},
        TextCase{"ReadFoundNothingNew",
                 feedback::downloadEnded(outcome(DownloadOutcome::Written, 0, 0, false)), "没有新记录"},
        TextCase{"ReadStoppedByUser",
                 feedback::downloadEnded(outcome(DownloadOutcome::Cancelled, 0, 12, false)),
                 "已停止读取，12 条记录未保存"},
        TextCase{"ReadAbandoned", feedback::downloadEnded(outcome(DownloadOutcome::Cancelled, 0, 570, true)),
                 "读取已中断，570 条记录未保存"},
        TextCase{"ReadNotWritten", feedback::downloadEnded(outcome(DownloadOutcome::Failed, 0, 3, false)),
                 "保存失败，3 条记录未保存"},
        TextCase{"TrimRemoved", feedback::trimmed(4), "已删除 4 条旧记录"},
        TextCase{"TrimRemovedNothing", feedback::trimmed(0), "没有需要删除的旧记录"},
        TextCase{"Deleted", feedback::deleted(QStringLiteral("1234-7.txt")), "已删除文件 1234-7.txt"},
        TextCase{"DeletedForGood", feedback::deletedForGood(QStringLiteral("1234-7.txt")),
                 "已永久删除文件 1234-7.txt（没有可用的回收站）"},
        TextCase{"Restored", feedback::restored(QStringLiteral("1234-7.txt")), "已恢复文件 1234-7.txt"},
        TextCase{"RestoreFailed",
                 feedback::restoreFailed(QStringLiteral("1234-7.txt"), false, QStringLiteral("x")),
                 "无法恢复 1234-7.txt：x"},
        TextCase{"ShareFellBackToFolder", feedback::shareFailed(true),
                 "无法启动邮件客户端，已打开文件所在的文件夹"},
        TextCase{"ShareFailedWholly", feedback::shareFailed(false),
                 "无法启动邮件客户端，也无法打开文件所在的文件夹"},
        TextCase{"RangeTooLong", feedback::rangeTooLong(), "时间区段不能超过 31 天"},
        TextCase{"GenerateRefusedTooLong", feedback::generateFailed(refused(GenerateStatus::RangeTooLong)),
                 "时间区段不能超过 31 天"},
        TextCase{"GenerateWritten", feedback::generateFailed(refused(GenerateStatus::Written)), ""},
        TextCase{"ClockNotYetMeasured", feedback::clockLine(ClockEstimate{}), ""},
        TextCase{"ClockOffsetBeforeTheDrift", feedback::clockLine(clockOf(2400, std::nullopt)),
                 "时钟偏差 +2.4 秒"},
        TextCase{"ClockBehindAndGaining", feedback::clockLine(clockOf(-1250, 800)),
                 "时钟偏差 -1.3 秒，漂移 +0.8 秒/天"},
        TextCase{"ClockOnTimeAndLosing", feedback::clockLine(clockOf(-40, -4320)),
                 "时钟偏差 +0.0 秒，漂移 -4.3 秒/天"},
        TextCase{"TooltipBeforeInfo", feedback::instrumentTooltip(DeviceClass{}), ""},
        TextCase{"TooltipAfterInfo", feedback::instrumentTooltip(identified(501, 5)), "501-5"},
        TextCase{"YearOutsideEntries", MyHomeStateBuilder::pickerText(MyHomeStateBuilder::YearPicker, 1969),
                 "1969"},
        TextCase{"HourTwoDigits", MyHomeStateBuilder::pickerText(MyHomeStateBuilder::HourPicker, 7), "07"},
        TextCase{"DayPlain", MyHomeStateBuilder::pickerText(MyHomeStateBuilder::DayPicker, 7), "7"},
        TextCase{"MenuRetention", MyHomeStateBuilder::retentionText(), "数据保留 10 天"},
        TextCase{"MenuPort", feedback::portText(9292), "设备端口 9292"},
        TextCase{"SubtitleWritten", feedback::subtitleWritten(QStringLiteral("sub_250310_103040.ass")),
                 "已生成 sub_250310_103040.ass"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The year list runs from 2025 to 2034, ten entries, so 2034 has index 9 while 1969 and 2035 give
// -1. A missing entry does not stop the text: pickerText still shows 1969 as it is.
TEST(RangePicker, ValuesOutsideTheEntriesHaveNoEntry) {
    using B = MyHomeStateBuilder;
    EXPECT_EQ(B::pickerIndex(B::YearPicker, 1969), -1);
    EXPECT_EQ(B::pickerIndex(B::YearPicker, 2035), -1);
    EXPECT_EQ(B::pickerIndex(B::YearPicker, 2034), 9);
    EXPECT_EQ(B::pickerValue(B::YearPicker, 0), 2025);
    EXPECT_EQ(B::pickerLabels(B::YearPicker).size(), 10);
    EXPECT_EQ(B::pickerLabels(B::MinutePicker).last(), QStringLiteral("59"));
    EXPECT_EQ(B::pickerLabels(B::MonthPicker).first(), QStringLiteral("1"));
}

TEST(InstrumentButtons, TooltipFromTheSelectedRecordOrTheCache) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    page.clientIds = {3, 4, 5};
    page.clientAddresses = {QStringLiteral("a:1"), QStringLiteral("b:2"), QStringLiteral("c:3")};
    // Client 4 has no cache entry, so its tooltip can come only from page.device. The other two
    // buttons read the cache, where a default record counts as unknown and leaves tooltip and
    // detail empty.
    page.selectedClient = 4;
    page.device = identified(502, 7);
    page.deviceCache.insert(3, identified(501, 5)); // selected before and answered
    page.deviceCache.insert(5, DeviceClass{});      // selected before, never answered
    const auto buttons = page.instrumentButtons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0].tooltip, QStringLiteral("501-5"));
    EXPECT_EQ(buttons[1].tooltip, QStringLiteral("502-7"));
    EXPECT_EQ(buttons[2].tooltip, QString());
    EXPECT_EQ(buttons[0].label, QStringLiteral("a:1")); // the label stays the address
    EXPECT_EQ(buttons[0].detail, QStringLiteral("501-5"));
    EXPECT_EQ(buttons[2].detail, QString());

    // The mark, as last known: recording wins over live output.
    page.device.liveOutput = 1;
    // Both flags are set on this record, which is what puts the precedence to the test. The
    // replaced cache entry shows up at the next instrumentButtons call, as the buttons are built
    // afresh from the current state.
    DeviceClass recording = identified(501, 5);
    recording.recording = 1;
    recording.liveOutput = 1;
    page.deviceCache.insert(3, recording);
    const auto marked = page.instrumentButtons();
    EXPECT_EQ(marked[0].mark, QStringLiteral("recording"));
    EXPECT_EQ(marked[0].tooltip, QStringLiteral("501-5  记录中"));
    EXPECT_EQ(marked[1].mark, QStringLiteral("live"));
    EXPECT_EQ(marked[1].tooltip, QStringLiteral("502-7  实时输出"));
    EXPECT_EQ(marked[2].mark, QString());
}

TEST(RangeCheck, TooLongKeepsTheDialogWithANoticeEndNotAfterStartSaysNothing) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    // Both ends lie in January 2025 at midnight, so the difference of the day numbers is the
    // length in days. Day 32 runs over into February 1, and 1 to 32 is therefore exactly 31 days.
    auto values = [](int day1, int day2) {
        return QVariantMap{{"year1", 2025}, {"month1", 1},  {"day1", day1},  {"hour1", 0},
                           {"minute1", 0},  {"second1", 0}, {"year2", 2025}, {"month2", 1},
                           {"day2", day2},  {"hour2", 0},   {"minute2", 0},  {"second2", 0}};
    };
    EXPECT_EQ(page.checkRange(values(2, 2)), MyHomePageState::RangeEndNotAfterStart);
    // The serial counts the notices shown so far. Still 0 means that the rejected range said
    // nothing; the 1 at the end means that the accepted range was silent too.
    EXPECT_EQ(page.notice.serial, 0u);
    EXPECT_EQ(page.checkRange(values(1, 32)), MyHomePageState::RangeAccepted); // exactly 31 days
    EXPECT_EQ(page.checkRange(values(1, 33)), MyHomePageState::RangeTooLong);
    EXPECT_EQ(page.notice.text, QStringLiteral("时间区段不能超过 31 天"));
    EXPECT_EQ(page.notice.serial, 1u);
}

// ---- the abandoned read, over real sockets ----

// An instrument on a real socket that keeps the lines it receives.
struct Instrument {
    // The test plays the instrument as a client that connects to the page's server. Requests
    // collect in received, and an answer goes out only when the test calls reply, which lets a
    // test stop a read halfway.
    QTcpSocket socket;
    QStringList received;
    explicit Instrument(quint16 port) {
        // One readyRead can stand for several lines or for part of one. The loop takes the
        // complete lines and leaves a partial one in the buffer until the rest arrives.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            while (socket.canReadLine())
                received.append(QString::fromUtf8(socket.readLine()).trimmed());
        });
        // This returns before the connection is made; the waitFor calls that follow let it
        // complete.
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    // The extra newline ends the last line. The flush starts the sending at once instead of at the
    // next turn of the event loop.
    void reply(const QStringList& lines) {
        socket.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        socket.flush();
    }
};

// Ten record lines, ring indexes from `first` down, times one second apart below now.
QStringList recordBlock(qint64 first) {
    QStringList lines{QStringLiteral("OK")};
    for (qint64 i = first; i > first - 10; --i)
        lines.append(QStringLiteral("%1 %2 0 AAAAAAAA").arg(i, 0, 16).arg(kNow - (100 - i) * 1000, 0, 16));
    lines.append(QString());
    return lines;
}

enum class Abandon { InstrumentLeaves, UserSelectsAnother };
void PrintTo(Abandon a, std::ostream* os) {
    *os << (a == Abandon::InstrumentLeaves ? "InstrumentLeaves" : "UserSelectsAnother");
}

class AbandonedRead : public testing::TestWithParam<Abandon> {};
// The read is brought to a known point, with one block received and the next request open, and is
// then cut off in one of two ways. Both must end alike: cancelled, nothing written, and the
// exchange free for the other instrument.
TEST_P(AbandonedRead, EndsCancelledWritesNothingAndFreesTheNextInstrument) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    // Port 0 lets the system pick a free port, so tests cannot collide. The real number is known
    // only once the worker listens, hence the wait before an instrument connects.
    page.daemonPort = 0;
    page.startServer();
    ASSERT_TRUE(waitFor([&] { return page.daemonWorker->port() != 0; }));
    Instrument a(page.daemonWorker->port());
    // The first instrument has to be registered before the second connects. That fixes the order
    // of clientIds and makes this one the selected client, which the ASSERT below confirms.
    ASSERT_TRUE(waitFor([&] { return page.clientIds.size() == 1 && page.mainMessage.has_value(); }));
    Instrument b(page.daemonWorker->port());
    ASSERT_TRUE(waitFor([&] { return page.clientIds.size() == 2; }));
    ASSERT_EQ(page.selectedClient, page.clientIds[0]);

    // The record is set by hand instead of through an answered info request. The read starts one
    // below the write index, so 50 leads to "get 49 -10", and the next block of ten starts at 39.
    page.setState([&] {
        page.device = identified(501, 5);
        page.device.capacity = 100;
        page.device.writeIndex = 50;
    });
    std::optional<DownloadOutcome> ended;
    page.readData([&](const DownloadOutcome& o) { ended = o; });
    ASSERT_TRUE(waitFor([&] { return a.received.contains(QStringLiteral("get 49 -10")); }));
    a.reply(recordBlock(49));
    // The second request proves that the first ten records were taken in. It stays unanswered, so
    // the read is still running when it is cut off.
    ASSERT_TRUE(waitFor([&] { return a.received.contains(QStringLiteral("get 39 -10")); }));
    ASSERT_EQ(page.getReadTitle(), QStringLiteral("停止读取"));

    // Either the instrument drops its connection or the user moves on. selectInstrument takes a
    // position in the list, so 1 is the second instrument.
    if (GetParam() == Abandon::InstrumentLeaves)
        a.socket.disconnectFromHost();
    else
        page.selectInstrument(1);
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    EXPECT_EQ(ended->ending, DownloadOutcome::Cancelled);
    EXPECT_TRUE(ended->abandoned);
    // These are the ten records of the one answered block; the open request adds nothing to the
    // count.
    EXPECT_EQ(ended->discarded, 10);
    const QString text = QStringLiteral("读取已中断，10 条记录未保存");
    EXPECT_EQ(page.notice.text, text);
    EXPECT_TRUE(page.logLines.contains(text));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("501-5.txt"))));
    // A leftover command would keep the page in its reading state, and leftover bytes could end up
    // in the next read.
    EXPECT_EQ(page.talk.command, QString());
    EXPECT_EQ(page.talk.downloaded, QByteArray());

    // The other instrument is selected and fully usable: the exchange is free again.
    ASSERT_TRUE(waitFor([&] { return page.selectedClient == page.clientIds.last(); }));
    // The second instrument gets an identity of its own, so the checks below do not rest on the
    // record of the first.
    page.setState([&] { page.device = identified(502, 7); });
    EXPECT_EQ(page.getReadTitle(), QStringLiteral("读取"));
    EXPECT_TRUE(page.startStopEnabled());
    page.consoleEnabled = true;
    EXPECT_TRUE(page.consoleVisible());
    // The message must reach the newly selected instrument, which shows that the interrupted read
    // no longer holds the line. The pending request of that read must not have been passed on to
    // it.
    page.sendMessage(QStringLiteral("info"));
    ASSERT_TRUE(waitFor([&] { return b.received.contains(QStringLiteral("info")); }));
    EXPECT_FALSE(b.received.contains(QStringLiteral("get 39 -10")));
}
// GoogleTest needs the case name as a string, while PrintTo writes to a stream, so the two names
// are spelled out again here.
INSTANTIATE_TEST_SUITE_P(, AbandonedRead,
                         testing::Values(Abandon::InstrumentLeaves, Abandon::UserSelectsAnother),
                         [](const testing::TestParamInfo<Abandon>& info) {
                             return info.param == Abandon::InstrumentLeaves ? "InstrumentLeaves"
                                                                            : "UserSelectsAnother";
                         });

TEST(FinishedRead, SaysHowManyRecordsWereSaved) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    page.daemonPort = 0;
    page.startServer();
    ASSERT_TRUE(waitFor([&] { return page.daemonWorker->port() != 0; }));
    Instrument a(page.daemonWorker->port());
    ASSERT_TRUE(waitFor([&] { return page.clientIds.size() == 1 && page.mainMessage.has_value(); }));
    page.setState([&] {
        page.device = identified(501, 5);
        page.device.capacity = 100;
        // The page asks from index 45, but the test answers with the block from 49 down. That way
        // the lines run into the write index in the middle of a block.
        page.device.writeIndex = 46; // the block meets the write index after four records
    });
    std::optional<DownloadOutcome> ended;
    page.readData([&](const DownloadOutcome& o) { ended = o; });
    ASSERT_TRUE(waitFor([&] { return a.received.contains(QStringLiteral("get 45 -10")); }));
    QStringList block = recordBlock(49);
    a.reply(block);
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    EXPECT_EQ(ended->records, 3); // 49 and 48 and 47; the line of index 46 stops the read
    EXPECT_EQ(page.notice.text, QStringLiteral("已保存 3 条记录"));

    // Without the reset the next wait would be satisfied by the first outcome. The second request
    // has the same text as the first, so it is recognized by its count, not by its presence. The
    // same lines come back and are already in the file, hence no new records.
    ended.reset();
    page.readData([&](const DownloadOutcome& o) { ended = o; });
    ASSERT_TRUE(waitFor([&] { return a.received.count(QStringLiteral("get 45 -10")) == 2; }));
    a.reply(block);
    ASSERT_TRUE(waitFor([&] { return ended.has_value(); }));
    EXPECT_EQ(page.notice.text, QStringLiteral("没有新记录"));
}

// ---- the data folder watch ----

TEST(FolderWatch, AFileCreatedOutsideShowsUpAndADeletedSelectedFileIsDeselected) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    // The list is read once while the folder is empty, so the file that appears later can only
    // have come in through the watch.
    ASSERT_TRUE(f.run([&](StoreDone d) { page.refreshFileList(d); }).ok);
    page.watchDataFolder();

    // A stored record is a decimal time in milliseconds, a space, the data and a newline, unlike
    // the hexadecimal lines an instrument sends.
    f.write(QStringLiteral("1234-5.txt"), QByteArray::number(kNow - 60000) + " AAAAAAAA\n");
    ASSERT_TRUE(waitFor([&] { return page.files.size() == 1; }));
    EXPECT_EQ(page.files[0].fileName, QStringLiteral("1234-5.txt"));

    // Fetching the content fills the summary, one line for each segment. The single record makes
    // one segment; the record appended below comes 61 minutes after it, a gap long enough to begin
    // another.
    ASSERT_TRUE(f.run([&](StoreDone d) { page.fetchFileContent(QStringLiteral("1234-5.txt"), d); }).ok);
    ASSERT_EQ(page.summaryLines.size(), 1);
    // A record an hour later, appended outside: a second segment shows up.
    f.write(QStringLiteral("1234-5.txt"), QByteArray::number(kNow + 3600000) + " AAAAAAAA\n",
            QIODevice::Append);
    ASSERT_TRUE(waitFor([&] { return page.summaryLines.size() == 2; }));

    // The page is not told about the removal. The watch has to clear the selection, the file list
    // and both summary lists.
    ASSERT_TRUE(QFile::remove(f.path(QStringLiteral("1234-5.txt"))));
    ASSERT_TRUE(waitFor([&] { return page.selectedFile.isEmpty(); }));
    EXPECT_TRUE(page.files.isEmpty());
    EXPECT_TRUE(page.summaryLines.isEmpty());
    EXPECT_TRUE(page.summaryDurations.isEmpty());
}

TEST(FolderWatch, SideFilesAloneAreNoChange) {
    PageFixture f;
    // The 50 is the settle time in milliseconds, short enough to let ten such periods pass within
    // the 500 ms wait below.
    FolderWatch watch(f.services->files.folder(), 50);
    ASSERT_TRUE(watch.start());
    QSignalSpy changed(&watch, &FolderWatch::changed);
    f.write(QStringLiteral("1234-5.txt.bak"), "x\n");
    f.write(QStringLiteral(".lock"), "x\n");
    f.write(QStringLiteral("notes.md"), "x\n");
    // Bounded: an absence can only be awaited for a while (ten settle periods).
    EXPECT_FALSE(changed.wait(500));
    // A file that does count must still raise the signal. Without this check a watch that had
    // stopped working would pass the silent part as well.
    f.write(QStringLiteral("sub_250310_103040.ass"), "x\n");
    EXPECT_TRUE(changed.wait(5000));
}

// ---- share, trim and delete ----

struct ShareCase {
    const char* name;
    bool mailStarts;
    bool folderOpens;
    const char* notice; // "" when no notice is expected
};
void PrintTo(const ShareCase& c, std::ostream* os) {
    *os << c.name;
}

class ShareFailure : public testing::TestWithParam<ShareCase> {};
TEST_P(ShareFailure, OpensTheFolderAndSaysSo) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    f.write(QStringLiteral("1234-5.txt"), QByteArray::number(kNow) + " AAAAAAAA\n");
    page.selectedFile = QStringLiteral("1234-5.txt");
    QList<QStringList> launched;
    const ShareCase c = GetParam();
    setShareLauncher([&launched, c](const QString& program, const QStringList& arguments) {
        launched.append(QStringList{program} + arguments);
        return program == QLatin1String("xdg-email") ? c.mailStarts : c.folderOpens;
    });
    const StoreOutcome shared = f.run([&](StoreDone d) { page.share(d); });
    setShareLauncher({});
    // Opening the folder does not turn the share into a success: the outcome follows the mail
    // client alone.
    EXPECT_EQ(shared.ok, c.mailStarts);
    ASSERT_FALSE(launched.isEmpty());
    EXPECT_EQ(launched[0].value(0), QStringLiteral("xdg-email"));
    EXPECT_EQ(launched[0].last(), f.path(QStringLiteral("1234-5.txt")));
    if (c.mailStarts) {
        EXPECT_EQ(launched.size(), 1);
        EXPECT_EQ(page.notice.serial, 0u);
        return;
    }
    ASSERT_EQ(launched.size(), 2);
    // The fallback opens the folder itself, not the file in it.
    EXPECT_EQ(launched[1], (QStringList{QStringLiteral("xdg-open"), f.services->files.folder()}));
    EXPECT_EQ(page.notice.text, QString::fromUtf8(c.notice));
}
INSTANTIATE_TEST_SUITE_P(
    , ShareFailure,
    testing::Values(ShareCase{"MailClientStarts", true, true, ""},
                    ShareCase{"NoMailClient", false, true, "无法启动邮件客户端，已打开文件所在的文件夹"},
                    ShareCase{"NeitherStarts", false, false,
                              "无法启动邮件客户端，也无法打开文件所在的文件夹"}),
    [](const testing::TestParamInfo<ShareCase>& info) { return std::string(info.param.name); });

// A sent depth says so, and so replaces the notice of a text that was no number.
TEST(WriteDepthNotice, SentReplacesTheError) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    page.daemonPort = 0;
    page.startServer();
    ASSERT_TRUE(waitFor([&] { return page.daemonWorker->port() != 0; }));
    Instrument instrument(page.daemonWorker->port());
    // Waits for a selected client, so that the depth command has an instrument to go to.
    ASSERT_TRUE(waitFor([&] { return page.mainMessage.has_value() && page.selectedClient != 0; }));
    // The three results differ in what they say. Text that is no number gives an error notice, a
    // sent value gives a notice that replaces it, and NaN, which does parse as a number, gives its
    // own result without a notice. The serial therefore stands at 2 after both the second and the
    // third call.
    EXPECT_EQ(page.confirmWriteDepth(QStringLiteral("abc")), MyHomePageState::DepthNotANumber);
    EXPECT_EQ(page.notice.text, QStringLiteral("请输入有效的浮点数字"));
    EXPECT_EQ(page.confirmWriteDepth(QStringLiteral("1")), MyHomePageState::DepthSent);
    EXPECT_EQ(page.notice.text, QStringLiteral("已发送"));
    EXPECT_EQ(page.notice.serial, 2u);
    EXPECT_TRUE(waitFor([&] { return instrument.received.contains(QStringLiteral("set 100 0 40")); }));
    // Not finite: nothing sent, nothing said.
    EXPECT_EQ(page.confirmWriteDepth(QStringLiteral("NaN")), MyHomePageState::DepthNotFinite);
    EXPECT_EQ(page.notice.serial, 2u);
}

// The menu's data folder is the page's own.
TEST(MenuTexts, DataFolderAndPort) {
    PageFixture f;
    EXPECT_EQ(f.page->dataFolderText(),
              QStringLiteral("数据文件夹 ") + QDir::toNativeSeparators(f.services->files.folder()));
    // The fixture leaves the port alone, so this is the page's default.
    EXPECT_EQ(f.page->portText(), QStringLiteral("设备端口 9292"));
}

// A video's value boxes start with the values whose instruments have records in its range:
// model 5 depth and speed, model 7 heading, pitch and roll, model 3 gamma; the time always.
struct FieldsCase {
    const char* name;
    qint64 start;
    qint64 end;
    // The order counts, since the lists are compared element by element.
    QStringList expected;
};
void PrintTo(const FieldsCase& c, std::ostream* os) {
    *os << c.name;
}
class VideoFields : public testing::TestWithParam<FieldsCase> {};
// A file counts if its last record is not before the start of the range and its first lies before
// the end. Range 5000 to 6000 thus still meets the file ending at 5000, while 0 to 1000 misses the
// one beginning at 1000. The second case also guards the file with times of 0: if it counted,
// gamma alone would be offered.
TEST_P(VideoFields, FromTheFilesWithRecordsInTheRange) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    // Spans 1000..5000 (depth), 10000..20000 (heading), 30000..31000 (gamma); a subtitle file
    // and a file without a readable record count for nothing.
    page.files = {MyFileInfo{QStringLiteral("12-5.txt"), 1000, 5000, 10, 5000},
                  MyFileInfo{QStringLiteral("13-7.txt"), 10000, 20000, 10, 20000},
                  MyFileInfo{QStringLiteral("14-3.txt"), 30000, 31000, 10, 31000},
                  MyFileInfo{QStringLiteral("15-3.txt"), 0, 0, 10, 0},
                  MyFileInfo{QStringLiteral("sub_250310_103040.ass"), 0, 0, 10, 0}};
    EXPECT_EQ(page.videoFieldsWithReadings(GetParam().start, GetParam().end), GetParam().expected);
}
// Also the answer when no file has records in the range: the whole set is offered instead of the
// time alone.
const QStringList kAll{"time", "depth", "speed", "heading", "pitch", "roll", "gamma"};
INSTANTIATE_TEST_SUITE_P(
    , VideoFields,
    testing::Values(
        FieldsCase{"DepthOnly", 2000, 3000, {"time", "depth", "speed"}},
        FieldsCase{"HeadingOnly", 12000, 13000, {"time", "heading", "pitch", "roll"}},
        FieldsCase{"TouchingTheEnd", 5000, 6000, {"time", "depth", "speed"}},
        FieldsCase{"EndingAtTheStart", 0, 1000, kAll},
        FieldsCase{"DepthAndHeading", 4000, 11000, {"time", "depth", "speed", "heading", "pitch", "roll"}},
        FieldsCase{"GammaOnly", 30500, 40000, {"time", "gamma"}},
        FieldsCase{"NoRecordsAllOffered", 6000, 7000, kAll}),
    [](const testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

TEST(UpkeepNotice, TrimCountsTheRecordsLeftOutDeleteNamesTheFile) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    const qint64 day = 86400000;
    QByteArray content;
    // Records go in from oldest to newest. With the limit at ten days, those of 13, 12 and 11 days
    // are too old; the one of 11 days is kept, which leaves two to remove.
    for (qint64 t : {kNow - 13 * day, kNow - 12 * day, kNow - 11 * day, kNow - day, kNow})
        content += QByteArray::number(t) + " AAAAAAAA\n";
    f.write(QStringLiteral("1234-5.txt"), content);
    page.selectedFile = QStringLiteral("1234-5.txt");
    // The newest record older than ten days stays; the two before it go.
    ASSERT_TRUE(f.run([&](StoreDone d) { page.clearFile(d); }).ok);
    EXPECT_EQ(page.notice.text, QStringLiteral("已删除 2 条旧记录"));
    // A second trim finds the 11-day record as the one old record and keeps it again, so repeating
    // a trim removes nothing more.
    ASSERT_TRUE(f.run([&](StoreDone d) { page.clearFile(d); }).ok);
    EXPECT_EQ(page.notice.text, QStringLiteral("没有需要删除的旧记录"));

    // The delete works on the selected file and clears the selection when it is done.
    ASSERT_TRUE(f.run([&](StoreDone d) { page.deleteFile(d); }).ok);
    EXPECT_EQ(page.notice.text, QStringLiteral("已删除文件 1234-5.txt"));
    EXPECT_TRUE(page.selectedFile.isEmpty());
}

// A delete moves the file to the trash and its notice offers the undo, which brings the file back
// under its name; only once, only while that notice is up, and never over a file that took the
// name meanwhile.
TEST(UpkeepNotice, TheUndoOfADeleteBringsTheFileBack) {
    PageFixture f;
    MyHomeStateBuilder& page = *f.page;
    const QByteArray content = QByteArray::number(kNow) + " AAAAAAAA\n";
    f.write(QStringLiteral("1234-5.txt"), content);
    page.selectedFile = QStringLiteral("1234-5.txt");
    ASSERT_TRUE(f.run([&](StoreDone d) { page.deleteFile(d); }).ok);
    EXPECT_EQ(page.notice.action, QStringLiteral("撤销"));
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("1234-5.txt"))));
    // The freedesktop trash keeps the files in Trash/files and a description of each in
    // Trash/info. The path lies under the data home that the fixture set, so the user's own trash
    // is not touched.
    const QStringList trashed =
        QDir(f.documents.filePath(QStringLiteral("data-home/Trash/files"))).entryList(QDir::Files);
    EXPECT_EQ(trashed, QStringList{QStringLiteral("1234-5.txt")});

    ASSERT_TRUE(f.run([&](StoreDone d) { page.undoDelete(d); }).ok);
    EXPECT_EQ(page.notice.text, QStringLiteral("已恢复文件 1234-5.txt"));
    EXPECT_TRUE(page.notice.action.isEmpty());
    QFile back(f.path(QStringLiteral("1234-5.txt")));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), content);
    // The list has the file again without a separate refresh by the test.
    ASSERT_EQ(page.files.size(), 1);
    // The restore must take the description away too, or the trash would list a file that it no
    // longer holds.
    EXPECT_TRUE(QDir(f.documents.filePath(QStringLiteral("data-home/Trash/info"))).isEmpty());
    EXPECT_FALSE(f.run([&](StoreDone d) { page.undoDelete(d); }).ok); // once only

    // Another notice came: the undo went with the first.
    page.selectedFile = QStringLiteral("1234-5.txt");
    // The file was selected again just before, because the first delete cleared the selection.
    ASSERT_TRUE(f.run([&](StoreDone d) { page.deleteFile(d); }).ok);
    page.notify(QStringLiteral("something else"));
    EXPECT_FALSE(f.run([&](StoreDone d) { page.undoDelete(d); }).ok);

    // A new file took the name: it stays, and so does the deleted one in the trash.
    f.write(QStringLiteral("9-5.txt"), content);
    // A different name is used because the trash still holds 1234-5.txt from the step above. With
    // a fresh name the trashed copy can be looked up as 9-5.txt at the end.
    page.selectedFile = QStringLiteral("9-5.txt");
    ASSERT_TRUE(f.run([&](StoreDone d) { page.deleteFile(d); }).ok);
    // Takes the name between the delete and the undo. The undo has to fail here, and both contents
    // must survive: the new one in the folder, the old one in the trash.
    f.write(QStringLiteral("9-5.txt"), "newer\n");
    EXPECT_FALSE(f.run([&](StoreDone d) { page.undoDelete(d); }).ok);
    EXPECT_EQ(page.notice.text, QStringLiteral("无法恢复 9-5.txt：同名文件已存在，删除的文件仍在回收站中"));
    QFile kept(f.path(QStringLiteral("9-5.txt")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("newer\n"));
    EXPECT_TRUE(QFile::exists(f.documents.filePath(QStringLiteral("data-home/Trash/files/9-5.txt"))));
}

// Without a trash for the folder (here: the data home is a file, so no trash can be made), the
// delete deletes for good and says so, with no undo.
TEST(UpkeepNotice, WithoutATrashTheDeleteSaysItIsForGood) {
    PageFixture f;
    // The fixture sets this path as the data home but does not create it, so it is still free to
    // become a plain file.
    QFile blocker(f.documents.filePath(QStringLiteral("data-home")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MyHomeStateBuilder& page = *f.page;
    f.write(QStringLiteral("1234-5.txt"), "1 AAAA\n");
    page.selectedFile = QStringLiteral("1234-5.txt");
    // Begins after the setup, so the two lines counted below come from the delete.
    ConsoleCapture console;
    // Deleting for good still counts as a success; the difference shows in the notice and in the
    // missing undo.
    ASSERT_TRUE(f.run([&](StoreDone d) { page.deleteFile(d); }).ok);
    EXPECT_FALSE(QFile::exists(f.path(QStringLiteral("1234-5.txt"))));
    EXPECT_EQ(page.notice.text, QStringLiteral("已永久删除文件 1234-5.txt（没有可用的回收站）"));
    EXPECT_TRUE(page.notice.action.isEmpty());
    EXPECT_EQ(console.lines().size(), 2) << console.lines().join('|').toStdString(); // "delete", "no trash"
}

} // namespace
