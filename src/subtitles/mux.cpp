#include "subtitles/mux.h"

#include "subtitles/subtitles_log.h"
#include "subtitles/video_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
// ffmpeg's messages are kept for the error; a runaway log must not fill the memory.
constexpr qsizetype kStderrKept = 64 * 1024;

QString lastLines(const QByteArray& bytes, int count) {
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.mid(std::max<qsizetype>(0, lines.size() - count)).join(QLatin1Char('\n'));
}
} // namespace

std::optional<QString> muxSubtitleCodec(const QString& output) {
    const QString suffix = QFileInfo(output).suffix().toLower();
    if (suffix == QLatin1String("mkv"))
        return QStringLiteral("ass");
    if (suffix == QLatin1String("mp4") || suffix == QLatin1String("m4v") || suffix == QLatin1String("mov"))
        return QStringLiteral("mov_text");
    return std::nullopt;
}

QStringList muxArguments(const MuxRequest& request, const QString& workPath) {
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
            QStringLiteral("error"), QStringLiteral("-nostats"), QStringLiteral("-progress"),
            QStringLiteral("pipe:1"), QStringLiteral("-y"), QStringLiteral("-i"), request.video,
            QStringLiteral("-i"), request.subtitles,
            // The picture and the sound; data streams (a camera's timecode, its telemetry) do
            // not go into every container, and the readings are the subtitles here.
            QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"), QStringLiteral("0:a?"),
            QStringLiteral("-map"), QStringLiteral("1:0"), QStringLiteral("-c"), QStringLiteral("copy"),
            QStringLiteral("-c:s"), muxSubtitleCodec(request.output).value_or(QStringLiteral("ass")),
            QStringLiteral("-metadata:s:s:0"), QStringLiteral("title=VeskProject readings"),
            QStringLiteral("-disposition:s:0"), QStringLiteral("default"), workPath};
}

MuxJob::MuxJob(QObject* parent) : QObject(parent) {}

MuxJob::~MuxJob() {
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    removeWork();
}

void MuxJob::removeWork() {
    if (m_workFolder.isEmpty())
        return;
    QFile::remove(m_workPath);
    QDir().rmdir(m_workFolder);
    m_workFolder.clear();
    m_workPath.clear();
}

bool MuxJob::start(const MuxRequest& request) {
    if (m_process)
        return false;
    m_request = request;
    m_stderr.clear();
    m_cancelled = false;
    m_progress.emplace(request.durationMs);
    m_process = new QProcess(this);
    const QFileInfo out(request.output);
    // mkdtemp makes the folder for us alone (0700): ffmpeg opens its file by name, and nobody
    // can have put a link under that name inside it.
    QByteArray pattern = QFile::encodeName(
        out.absoluteDir().filePath(QLatin1Char('.') + out.fileName() + QStringLiteral(".part-XXXXXX")));
    if (::mkdtemp(pattern.data()) == nullptr) {
        const QString why = QString::fromLocal8Bit(std::strerror(errno));
        // `finished` comes after start() returns, as for a program that cannot be started.
        QMetaObject::invokeMethod(
            this,
            [this, why] {
                done(BurnResult::Status::Failed,
                     QStringLiteral("cannot write %1: %2").arg(m_request.output, why));
            },
            Qt::QueuedConnection);
        return true;
    }
    m_workFolder = QFile::decodeName(pattern);
    m_workPath = QDir(m_workFolder).filePath(out.fileName());
    // Its own process group: Ctrl-C in a terminal reaches only us, and we stop ffmpeg and
    // remove its file in that order.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        if (const auto fraction = m_progress->feed(m_process->readAllStandardOutput()))
            emit progress(*fraction);
    });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        m_stderr += m_process->readAllStandardError();
        if (m_stderr.size() > kStderrKept)
            m_stderr = m_stderr.right(kStderrKept);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            done(BurnResult::Status::Failed,
                 QStringLiteral("cannot run %1: %2").arg(m_request.ffmpeg, m_process->errorString()));
    });
    connect(m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        m_stderr += m_process->readAllStandardError();
        qCDebug(lcSubtitles) << "mux: ffmpeg ended" << status << "with exit status" << exitCode;
        if (m_cancelled) {
            done(BurnResult::Status::Cancelled, QString());
            return;
        }
        if (status != QProcess::NormalExit || exitCode != 0) {
            const QString message = lastLines(m_stderr, 5);
            done(BurnResult::Status::Failed,
                 message.isEmpty() ? QStringLiteral("ffmpeg ended with exit status %1").arg(exitCode)
                                   : message);
            return;
        }
        const QString wrong =
            checkVideoOutput(m_workPath, VideoExpectation{m_request.durationMs, 1}, m_request.ffprobe);
        if (!wrong.isEmpty()) {
            const QString messages = lastLines(m_stderr, 5);
            done(BurnResult::Status::Failed,
                 messages.isEmpty() ? wrong : wrong + QLatin1Char('\n') + messages);
            return;
        }
        // rename replaces whatever stands at the output, a link included, in one step.
        if (::rename(QFile::encodeName(m_workPath).constData(),
                     QFile::encodeName(m_request.output).constData()) != 0) {
            done(BurnResult::Status::Failed,
                 QStringLiteral("cannot rename the video to %1: %2")
                     .arg(m_request.output, QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        done(BurnResult::Status::Done, QString());
    });
    const QStringList arguments = muxArguments(request, m_workPath);
    qCDebug(lcSubtitles).noquote() << "mux:" << request.ffmpeg << arguments.join(QLatin1Char(' '));
    m_process->start(request.ffmpeg, arguments);
    return true;
}

void MuxJob::cancel() {
    if (!m_process || m_cancelled)
        return;
    m_cancelled = true;
    m_process->kill();
}

void MuxJob::done(BurnResult::Status status, const QString& error) {
    if (!m_process)
        return;
    QProcess* process = m_process;
    m_process = nullptr;
    process->disconnect(this);
    process->deleteLater();
    removeWork();
    emit finished(
        BurnResult{status, status == BurnResult::Status::Done ? m_request.output : QString(), error});
}
