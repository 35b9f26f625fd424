#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class FfmpegJob;
class Services;

// burn and mux: the subtitles for one video, made in a scratch folder, then a copy of the video
// that ffmpeg makes with them (subtitles/ffmpeg_job.h), with a progress bar on a terminal and
// Ctrl-C stopping ffmpeg so that no file is left. The commands differ only in the job and in
// what they say.
struct VideoCopyCommand {
    QString name;         // the command, for its messages
    QString progressText; // the bar's text before the output's name: "burning into "
    QString failedText;   // before ffmpeg's message on stderr: "ffmpeg failed:\n"
    // A usage error about --output, said before the other options are read; "" when it is fine.
    std::function<QString(const QString& output)> outputRefused;
};

// Runs `command` with its arguments; the process's exit code.
int runVideoCopy(Services& services, const QStringList& args, const VideoCopyCommand& command,
                 FfmpegJob& job);
