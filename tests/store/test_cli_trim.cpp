// vesk-cli trim killed at random moments.
#include "store_test_util.h"

#include "store/upkeep.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {
QByteArray rec(qint64 t) {
    return QByteArray::number(t) + ' ' + kTen;
}

// Kills `vesk-cli trim` at random moments: the data file is the old or the new content.
TEST_F(StoreDir, TrimKilledAtRandomMomentsLeavesOldOrNewContent) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QByteArray old;
    // Records days away from the threshold, so the clock moving during the test changes nothing.
    // 2 s apart: one long segment, so the summary after the trim is quick and the kills land
    // mostly in the trim itself.
    for (qint64 i = 0; i < 150000; ++i)
        old += rec(now - 20 * 86400000LL + i * 2000) + '\n';
    for (qint64 i = 0; i < 150000; ++i)
        old += rec(now - 9 * 86400000LL + i * 2000) + '\n';
    const QString name = QStringLiteral("6-7.txt");
    write(name, old);
    ASSERT_EQ(trimFile(path(name), now).status, TrimResult::Trimmed);
    const QByteArray fresh = read(name);
    ASSERT_LT(fresh.size(), old.size());

    const auto runTrim = [&](int killAfterMs) {
        QProcess p;
        p.start(QStringLiteral(VESK_CLI_PATH),
                {QStringLiteral("--documents"), QFileInfo(folder).path(), QStringLiteral("trim"), name});
        if (!p.waitForStarted())
            return false;
        if (killAfterMs >= 0) {
            QThread::msleep(static_cast<unsigned long>(killAfterMs));
            p.kill(); // SIGKILL
        }
        p.waitForFinished(60000);
        return true;
    };
    write(name, old);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(runTrim(-1));
    const int full = static_cast<int>(timer.elapsed());
    ASSERT_EQ(read(name), fresh);

    int olds = 0, news = 0;
    for (int i = 0; i < 16; ++i) {
        write(name, old); // a backup left by the previous kill stays: the trim overwrites it
        ASSERT_TRUE(runTrim(static_cast<int>(QRandomGenerator::global()->bounded(full + full / 4 + 1))));
        const QByteArray now = read(name);
        ASSERT_TRUE(now == old || now == fresh) << "run " << i << ": " << now.size() << " bytes";
        ++(now == old ? olds : news);
    }
    std::printf("full trim %d ms; killed runs left the old content %d times, the new %d times\n", full, olds,
                news);
}

} // namespace
