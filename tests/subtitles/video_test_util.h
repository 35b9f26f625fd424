/*
 * Makes small test videos with ffmpeg and measures what they show. A TestVideo describes a clip
 * that makeVideo encodes to disk, and probe reads its size, length and audio back through ffprobe.
 * To check a picture, greyFrame decodes one frame to raw grey bytes and brightBox reduces it to
 * the rectangle of its bright pixels. Both ffmpeg and ffprobe must be on the PATH. A tool that
 * fails is recorded as a test failure where it is noticed, but the helpers still return, so the
 * calling test goes on unless it checks the result.
 */
#pragma once

#include "subtitle_test_util.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <optional>

// Real videos and real renders, made with ffmpeg as child processes: the tests check what a
// player shows, not what the code meant to write.
namespace videotest {

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Runs a program to its end and collects both output channels. An exitCode of -1 means that it
// timed out, could not be started or crashed.
inline ToolRun runTool(const QString& program, const QStringList& args, int timeoutMs = 120000) {
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(timeoutMs)) {
        // The kill takes effect asynchronously, so the second wait gives the process time to go
        // before p is destroyed.
        p.kill();
        p.waitForFinished(5000);
        ADD_FAILURE() << program.toStdString() << " did not finish: " << args.join(' ').toStdString();
        return r;
    }
    // QProcess defines an exit code just for a normal exit, so a crash is mapped to -1 and can't
    // pass for success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

struct TestVideo {
    int width = 320;
    int height = 240;
    double seconds = 3;
    QString creationTime; // ISO 8601, empty: none
    bool audio = false;
    // May carry options of its own; makeVideo appends the size, rate and length to it.
    const char* source = "color=c=black"; // a lavfi video source
    int rate = 5;
};

// A short H.264 video from lavfi sources with the given frame, length and creation time.
inline bool makeVideo(const QString& path, const TestVideo& video) {
    // A filter's first option follows "=" and later ones ":", so the joining character depends on
    // the source. The defaults give "color=c=black:s=320x240:r=5:d=3", while a bare "testsrc"
    // would give "testsrc=s=320x240:r=5:d=3".
    QStringList args{QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("%1%2s=%3x%4:r=%5:d=%6")
                         .arg(QLatin1String(video.source))
                         .arg(QLatin1Char(QByteArray(video.source).contains('=') ? ':' : '='))
                         .arg(video.width)
                         .arg(video.height)
                         .arg(video.rate)
                         .arg(video.seconds)};
    // ffmpeg applies options to the next file named, so this second input must come before the
    // metadata and codec options, which belong to the output.
    if (video.audio)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(video.seconds);
    if (!video.creationTime.isEmpty())
        args << QStringLiteral("-metadata") << QStringLiteral("creation_time=") + video.creationTime;
    // The yuv420p format halves the colour planes both ways, so libx264 needs an even width and
    // height here.
    args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
         << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    if (video.audio)
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
    args << path;
    const ToolRun r = runTool(QStringLiteral("ffmpeg"), args);
    if (r.exitCode != 0)
        ADD_FAILURE() << "ffmpeg could not make " << path.toStdString() << ": " << r.err.toStdString();
    return r.exitCode == 0;
}

// One frame (at `seconds`) as 8-bit grey, width x height bytes; empty on failure.
struct GreyFrame {
    int width = 0, height = 0;
    QByteArray pixels;
    // Rows follow each other without padding: at width 320, the pixel (5, 2) is byte 645. The cast
    // keeps bright values positive where char is signed, as 255 would otherwise read as -1.
    int at(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]); }
};

// The input list carries its own "-i". Since "-ss" comes after it, ffmpeg decodes from the
// beginning and drops frames up to that time, so a filter that draws by timestamp still sees the
// original times.
inline GreyFrame greyFrame(const QStringList& input, int width, int height, double seconds,
                           const QString& filter = QString()) {
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    args << input << QStringLiteral("-ss") << QString::number(seconds);
    if (!filter.isEmpty())
        args << QStringLiteral("-vf") << filter;
    args << QStringLiteral("-frames:v") << QStringLiteral("1") << QStringLiteral("-f")
         << QStringLiteral("rawvideo") << QStringLiteral("-pix_fmt") << QStringLiteral("gray")
         << QStringLiteral("pipe:1");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    GreyFrame frame{width, height, {}};
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        p.kill();
        ADD_FAILURE() << "ffmpeg frame failed: " << p.readAllStandardError().toStdString();
        return frame;
    }
    frame.pixels = p.readAllStandardOutput();
    // Nothing is scaled to width and height, so they must be the frame's real size after the
    // filter. The product is computed as qsizetype to keep it out of int range limits.
    if (frame.pixels.size() != qsizetype{width} * height)
        ADD_FAILURE() << "frame of " << frame.pixels.size() << " bytes, not " << width << "x" << height;
    return frame;
}

struct Box {
    int left = -1, top = -1, right = -1, bottom = -1; // inclusive; left -1: nothing drawn
    bool empty() const { return left < 0; }
};
// Scans for pixels strictly brighter than the threshold, which leaves out near-black noise from
// the encoder. The edges are inclusive: a single bright pixel at (5, 7) gives {5, 7, 5, 7}, a box
// one pixel wide.
inline Box brightBox(const GreyFrame& f, int threshold = 24) {
    Box b;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if (f.at(x, y) <= threshold)
                continue;
            // The first bright pixel sets all four edges; taking minima against the initial -1
            // would never move left or top.
            if (b.left < 0) {
                b = {x, y, x, y};
            } else {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        }
    }
    return b;
}

struct ProbedStream {
    int width = 0, height = 0;
    double duration = 0;
    bool audio = false;
};
// Reads ffprobe's key=value lines. Without section wrappers the streams and the container run
// together, so keys are told apart by name alone. The duration is requested from the container,
// not from a stream, and a value that is not reported leaves its field at the default.
inline ProbedStream probe(const QString& path) {
    const ToolRun r = runTool(QStringLiteral("ffprobe"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                               QStringLiteral("format=duration:stream=codec_type,width,height"),
                               QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    ProbedStream s;
    for (const QString& line : r.out.split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("width") && value.toInt() > 0)
            s.width = value.toInt();
        else if (key == QLatin1String("height") && value.toInt() > 0)
            s.height = value.toInt();
        else if (key == QLatin1String("duration") && value != QLatin1String("N/A"))
            s.duration = value.toDouble();
        else if (line == QLatin1String("codec_type=audio"))
            s.audio = true;
    }
    return s;
}

} // namespace videotest
