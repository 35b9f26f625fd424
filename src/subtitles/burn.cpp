/*
 * Builds the ffmpeg command line that draws subtitles into a video's picture, and hands it to the
 * shared job as a function pointer.
 */
#include "subtitles/burn.h"

QString ffmpegFilterPath(const QString& path) {
    // First level: the option value inside the filter (\ ' : are special).
    QString value;
    for (const QChar c : path) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\'') || c == QLatin1Char(':'))
            value += QLatin1Char('\\');
        value += c;
    }
    // Second level: the filter graph (\ ' [ ] , ; are special).
    QString graph;
    // Runs over the first pass's output, so the backslashes added there are escaped again: a:b
    // becomes a\:b and then a\\:b, while a,b is touched only here and becomes a\,b.
    for (const QChar c : value) {
        if (QStringLiteral("\\'[],;").contains(c))
            graph += QLatin1Char('\\');
        graph += c;
    }
    return graph;
}

QStringList burnArguments(const BurnRequest& request, const QString& partPath) {
    // The question mark in 0:a? lets a video without sound through.
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-nostats"),
            QStringLiteral("-progress"),
            QStringLiteral("pipe:1"),
            QStringLiteral("-y"),
            QStringLiteral("-i"),
            request.video,
            QStringLiteral("-map"),
            QStringLiteral("0:v:0"),
            QStringLiteral("-map"),
            QStringLiteral("0:a?"),
            QStringLiteral("-vf"),
            QStringLiteral("ass=filename=") + ffmpegFilterPath(request.subtitles),
            QStringLiteral("-c:a"),
            QStringLiteral("copy"),
            partPath};
}

// The 0 asks for no subtitle stream in the copy, since the text becomes part of the picture.
BurnJob::BurnJob(QObject* parent) : FfmpegJob(Kind{"burn", burnArguments, 0}, parent) {}
