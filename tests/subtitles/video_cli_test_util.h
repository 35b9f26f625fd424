#pragma once

#include "cli_run.h"
#include "video_test_util.h"

// vesk-cli over real videos: the commands run as a user starts them, in Shanghai's time zone,
// over a data folder whose every second names itself.
namespace videotest {

// kT0 (2025-03-01 10:00:00 in Shanghai) is 02:00:00 UTC; the video starts ten seconds later.
inline const QString kVideoStartUtc = QStringLiteral("2025-03-01T02:00:10.000000Z");

// In Shanghai's time zone; `tmpdir`, when given, is the run's TMPDIR (where its scratch
// subtitles go).
inline ToolRun runCli(const QString& documents, const QStringList& args, const QString& tmpdir = QString(),
                      int timeoutMs = 120000) {
    const CliRun run = runVeskCli(documents, args, QStringLiteral("Asia/Shanghai"), tmpdir, timeoutMs);
    return ToolRun{run.exitCode, run.out, run.err};
}

// A model-5 file with one record a second from kT0 for a minute: the speed of the record at
// kT0 + k s is k, so each shown speed names the data second it came from.
inline void writeCountingData(const subtest::Documents& docs) {
    QByteArray bytes;
    for (int k = 0; k < 60; ++k) {
        const QByteArray hex = QByteArray("00 00 00 ") +
                               QByteArray::number(k + 1, 16).rightJustified(2, '0') + " 00 " +
                               QByteArray::number(k, 16).rightJustified(2, '0');
        bytes += subtest::record(subtest::kT0 + 1000LL * k, hex.constData());
    }
    subtest::writeFile(docs.data(QStringLiteral("7-5.txt")), bytes);
}

} // namespace videotest
