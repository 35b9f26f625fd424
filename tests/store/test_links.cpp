// No writer follows a symbolic link: for every file the programs create or rewrite in the data
// folder or beside a video, a link planted under its name (dangling, or pointing at a file
// outside) never gets an outside file written, cut or created. The writer either refuses with a
// message, replaces the link itself with its file, or goes on without touching it.
#include "store_test_util.h"

#include "export/export.h"
#include "store/clock_log.h"
#include "store/upkeep.h"
#include "subtitles/burn.h"
#include "subtitles/generate.h"
#include "subtitles/video_test_util.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

enum class Expect {
    Refuses,      // fails with a message; the link stays as it was
    ReplacesLink, // succeeds; the name now holds the writer's own regular file
    RemovesLink,  // succeeds; the link (a stale leftover's name) is gone
    LeavesLink,   // succeeds without using the name; the link stays as it was
};

enum class LinkKind { Dangling, ToOutsideFile };

struct Outcome {
    bool ok = false;
    QString message;
};

// What a row's writer works in: the data folder of a fresh documents folder (1-7.txt a data file
// of one old and one recent record), a video folder, and the clock the writers see.
struct Scene {
    Services* services = nullptr;
    QString folder; // the data folder
    QString videoFolder;
    QString video; // a short real video in videoFolder, made on first use
    std::shared_ptr<qint64> now;
    QString trashed; // where 1-7.txt went when the row deleted it first

    QString data(const QString& name) const { return folder + QLatin1Char('/') + name; }
    Clock clock() const {
        return Clock{[now = now] { return *now; }, QTimeZone::utc()};
    }
    const QString& videoFile() {
        if (video.isEmpty()) {
            video = videoFolder + QStringLiteral("/dive.mp4");
            videotest::TestVideo clip;
            clip.width = 160;
            clip.height = 120;
            clip.seconds = 1;
            EXPECT_TRUE(videotest::makeVideo(video, clip));
        }
        return video;
    }
};

constexpr qint64 kNow = 1757100000000LL; // 2025-09-05 19:20:00 UTC
const QByteArray kDataFile = QByteArray::number(kNow - 20LL * 86400000) + " AAAAAAAAAAAAAA==\n" +
                             QByteArray::number(kNow - 1000) + " AAAAAAAAAAAAAA==\n";

Outcome fromAppend(const AppendResult& r) {
    return {r.ok, r.error};
}

Outcome burn(Scene& scene, const QString& output, bool replace) {
    const QString subtitles = scene.videoFolder + QStringLiteral("/sub.ass");
    {
        QFile f(subtitles);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(loadAssHeader(QString::fromLatin1(kAssHeaderResource), {}));
    }
    BurnRequest request{scene.videoFile(), subtitles, output, 1000};
    request.replace = replace;
    BurnJob job;
    BurnResult result;
    QEventLoop loop;
    QObject::connect(&job, &BurnJob::finished, &loop, [&](const BurnResult& r) {
        result = r;
        loop.quit();
    });
    job.start(request);
    if (job.running())
        loop.exec();
    QFile::remove(subtitles);
    return {result.status == BurnResult::Status::Done, result.error};
}

struct Writer {
    const char* name;
    // Where the link is planted: a bare name in the data folder, or in the video folder.
    QString planted;
    bool inVideoFolder;
    Expect expect;
    std::function<Outcome(Scene&)> run;
};

const Writer kWriters[] = {
    {"download append to the data file", QStringLiteral("1234-5.txt"), false, Expect::Refuses,
     [](Scene& s) {
         return fromAppend(appendBytesToDataFile(s.data(QStringLiteral("1234-5.txt")), "1 AA==\n"));
     }},
    {"download side file of rejected records", QStringLiteral("1234-5.txt.rejected"), false, Expect::Refuses,
     [](Scene& s) {
         // The way the download puts them there.
         QEventLoop loop;
         AppendedRecords appended;
         s.services->files.appendRecords(QStringLiteral("1234-5.txt.rejected"), "0 AA==\n", &loop,
                                         [&](AppendedRecords a) {
                                             appended = a;
                                             loop.quit();
                                         });
         loop.exec();
         return fromAppend(appended.result);
     }},
    {"clock log", QStringLiteral("1234-5.clock"), false, Expect::Refuses,
     [](Scene& s) {
         // The way the clock recorder adds a pair.
         QEventLoop loop;
         AppendResult appended;
         s.services->files.appendClockPair(QStringLiteral("1234-5.clock"), ClockPair{kNow, kNow + 5000},
                                           &loop, [&](const AppendResult& a) {
                                               appended = a;
                                               loop.quit();
                                           });
         loop.exec();
         return fromAppend(appended);
     }},
    {"trim backup", QStringLiteral("1-7.txt.bak"), false, Expect::RemovesLink,
     [](Scene& s) {
         const TrimResult r = trimFile(s.data(QStringLiteral("1-7.txt")), kNow);
         return Outcome{r.status == TrimResult::Trimmed, r.error};
     }},
    {"trim of the data file", QStringLiteral("9-7.txt"), false, Expect::Refuses,
     [](Scene& s) {
         const TrimResult r = trimFile(s.data(QStringLiteral("9-7.txt")), kNow);
         return Outcome{r.status == TrimResult::Trimmed, r.error};
     }},
    {"the folder's lock", QStringLiteral(".vesk.lock"), false, Expect::Refuses,
     [](Scene& s) {
         return fromAppend(appendBytesToDataFile(s.data(QStringLiteral("1-7.txt")), "2 AA==\n"));
     }},
    {"delete", QStringLiteral("9-7.txt"), false, Expect::Refuses,
     [](Scene& s) {
         const RemoveResult r = removeDataFile(s.data(QStringLiteral("9-7.txt")));
         return Outcome{r.removed, r.error};
     }},
    {"undo of a delete", QStringLiteral("1-7.txt"), false, Expect::Refuses,
     [](Scene& s) {
         // The file went to the trash; the link took its name before the undo.
         const RestoreResult r = restoreFromTrash(s.trashed, s.data(QStringLiteral("1-7.txt")));
         return Outcome{r.restored, r.error};
     }},
    {"subtitle file in the data folder", QStringLiteral("sub_250905_192000.ass"), false, Expect::LeavesLink,
     [](Scene& s) {
         GenerateOptions options;
         options.sleepMs = [now = s.now](qint64 ms) { *now += ms; };
         const GenerateResult r =
             generateAssFile({SubtitleItem(kNow)}, s.services->files.folder(), s.clock(), options);
         return Outcome{r.written() && r.path.endsWith(QLatin1String("sub_250905_192001.ass")), r.reason};
     }},
    {"subtitle file beside a video, replacing", QStringLiteral("dive.ass"), true, Expect::ReplacesLink,
     [](Scene& s) {
         GenerateOptions options;
         options.outputPath = s.videoFolder + QStringLiteral("/dive.ass");
         const GenerateResult r = generateAssFile({SubtitleItem(kNow)}, QString(), s.clock(), options);
         return Outcome{r.written(), r.reason};
     }},
    {"subtitle file beside a video, keeping what is there", QStringLiteral("dive.ass"), true, Expect::Refuses,
     [](Scene& s) {
         GenerateOptions options;
         options.outputPath = s.videoFolder + QStringLiteral("/dive.ass");
         options.replaceOutput = false;
         const GenerateResult r = generateAssFile({SubtitleItem(kNow)}, QString(), s.clock(), options);
         return Outcome{r.written(), r.reason};
     }},
    {"export into the data folder", QStringLiteral("1-7.csv"), false, Expect::ReplacesLink,
     [](Scene& s) {
         const ExportResult r = exportDataFileTo(s.data(QStringLiteral("1-7.txt")), ExportOptions{},
                                                 s.data(QStringLiteral("1-7.csv")));
         return Outcome{r.ok, r.error};
     }},
    {"burned video", QStringLiteral("out.mp4"), true, Expect::ReplacesLink,
     [](Scene& s) { return burn(s, s.videoFolder + QStringLiteral("/out.mp4"), true); }},
    {"burned video, keeping what is there", QStringLiteral("out.mp4"), true, Expect::Refuses,
     [](Scene& s) { return burn(s, s.videoFolder + QStringLiteral("/out.mp4"), false); }},
    {"burn's work file", QStringLiteral(".out.part.mp4"), true, Expect::LeavesLink,
     [](Scene& s) { return burn(s, s.videoFolder + QStringLiteral("/out.mp4"), true); }},
};

struct LinkCase {
    Writer writer;
    LinkKind kind;
};
void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.writer.name << (c.kind == LinkKind::Dangling ? " dangling" : " to an outside file");
}

std::vector<LinkCase> linkCases() {
    std::vector<LinkCase> cases;
    for (const Writer& w : kWriters) {
        cases.push_back({w, LinkKind::Dangling});
        cases.push_back({w, LinkKind::ToOutsideFile});
    }
    return cases;
}

// Every file below `folder`, with its bytes.
QMap<QString, QByteArray> contentsOf(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QString& name :
         QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        QFile f(folder + QLatin1Char('/') + name);
        files.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<not a file>"));
    }
    return files;
}

class PlantedLink : public StoreDir, public testing::WithParamInterface<LinkCase> {};

TEST_P(PlantedLink, NeverWritesOutsideTheFolder) {
    const LinkCase& c = GetParam();
    QTemporaryDir outside, videos;
    ASSERT_TRUE(outside.isValid() && videos.isValid());
    // The victim has no final line feed: a torn-tail repair through the link would cut it.
    const QString victim = outside.filePath(QStringLiteral("victim.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1757000000000 precious bytes, no line feed");
    }
    const QString missing = outside.filePath(QStringLiteral("created-through-a-link"));
    const QMap<QString, QByteArray> before = contentsOf(outside.path());

    write(QStringLiteral("1-7.txt"), kDataFile);
    Scene scene;
    scene.services = &services();
    scene.folder = folder;
    scene.videoFolder = videos.path();
    scene.now = std::make_shared<qint64>(kNow);
    if (QString(c.writer.name).startsWith(QLatin1String("undo"))) {
        const RemoveResult removed = removeDataFile(path(QStringLiteral("1-7.txt")));
        ASSERT_TRUE(removed.removed && !removed.trashPath.isEmpty()) << removed.noTrashReason.toStdString();
        scene.trashed = removed.trashPath;
    }
    if (c.writer.inVideoFolder)
        scene.videoFile();
    const QString plantedAt =
        (c.writer.inVideoFolder ? videos.path() : folder) + QLatin1Char('/') + c.writer.planted;
    const QString target = c.kind == LinkKind::Dangling ? missing : victim;
    ASSERT_TRUE(QFile::link(target, plantedAt));

    const Outcome outcome = c.writer.run(scene);

    EXPECT_EQ(contentsOf(outside.path()), before) << "bytes outside the folder changed";
    EXPECT_FALSE(QFileInfo::exists(missing));
    const QFileInfo planted(plantedAt);
    switch (c.writer.expect) {
    case Expect::Refuses:
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.message.isEmpty());
        EXPECT_TRUE(planted.isSymLink());
        break;
    case Expect::ReplacesLink:
        EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
        EXPECT_FALSE(planted.isSymLink());
        EXPECT_TRUE(planted.isFile());
        break;
    case Expect::RemovesLink:
        EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
        EXPECT_FALSE(planted.isSymLink());
        break;
    case Expect::LeavesLink:
        EXPECT_TRUE(outcome.ok) << outcome.message.toStdString();
        EXPECT_TRUE(planted.isSymLink());
        EXPECT_EQ(planted.symLinkTarget(), target);
        break;
    }
}
INSTANTIATE_TEST_SUITE_P(EveryWriter, PlantedLink, testing::ValuesIn(linkCases()), PrintedName());

} // namespace
