// The page's side of the subtitle generator: the range dialog's values and the progress
// dialog's state; the run itself is the SubtitleJob's.
#include "screens/feedback.h"
#include "screens/video_feedback.h"
#include "shell/console.h"
#include "shell/define.h"
#include "shell/page/home_state.h"
#include "subtitles/generate.h"
#include "subtitles/page/range_values.h"
#include "subtitles/subtitle_job.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <utility>

QVariantMap MyHomePageState::rangeDefaults() const {
    // With no files this stays 0, and the pickers open on the two hours before the epoch.
    qint64 latest = 0;
    for (const MyFileInfo& info : files)
        latest = std::max(latest, info.endTime);
    QVariantMap values;
    putLocal(values, clock.toLocal(latest - 7200000), "1");
    putLocal(values, clock.toLocal(latest), "2");
    return values;
}

qint64 MyHomePageState::rangeTime(int year, int month, int day, int hour, int minute, int second) const {
    return subtitleRangeTime(year, month, day, hour, minute, second, clock);
}

std::pair<qint64, qint64> MyHomePageState::rangeBounds(const QVariantMap& v) const {
    auto get = [&](const char* field, const char* suffix) {
        return v.value(QLatin1String(field) + QLatin1String(suffix)).toInt();
    };
    auto at = [&](const char* suffix) {
        return rangeTime(get("year", suffix), get("month", suffix), get("day", suffix), get("hour", suffix),
                         get("minute", suffix), get("second", suffix));
    };
    return {at("1"), at("2")};
}

bool MyHomePageState::rangeAcceptable(const QVariantMap& values) const {
    const auto [start, end] = rangeBounds(values);
    return end > start;
}

// Returns the first problem found. A refusal from checkSubtitleRange is also shown as a notice,
// because its text says more than the returned code; the other results are left to the caller.
MyHomePageState::RangeCheck MyHomePageState::checkRange(const QVariantMap& values) {
    if (videoClips.isEmpty()) {
        const auto [start, end] = rangeBounds(values);
        if (end <= start)
            return RangeEndNotAfterStart;
        if (const auto refusal = checkSubtitleRange(start, end)) {
            notify(feedback::generateFailed(*refusal));
            return RangeTooLong;
        }
        return RangeAccepted;
    }
    // Burned and track outputs count as overwritten when they will really be made, which takes
    // both the option and the programs.
    const bool burn = videoOptions.value(QStringLiteral("burn")).toBool() && ffmpegAvailable();
    const bool mux = videoOptions.value(QStringLiteral("mux")).toBool() && ffmpegAvailable();
    bool overwrite = false;
    for (int clip = 0; clip < videoClips.size(); ++clip) {
        // Tested apart from clipRange, which gives nullopt for a missing start and for a bad
        // offset alike. After this test a missing range can only mean the offset.
        if (!clipStart(clip, values))
            return RangeNoStart;
        const auto range = clipRange(clip, values);
        if (!range)
            return RangeBadOffset;
        if (range->second <= range->first)
            return RangeEndNotAfterStart;
        if (const auto refusal = checkSubtitleRange(range->first, range->second)) {
            notify(feedback::generateFailed(*refusal));
            return RangeTooLong;
        }
        // Existing files are just noted here and the loop goes on, so an error in a later clip
        // comes before the overwrite question.
        overwrite = overwrite || QFileInfo::exists(videoSubtitlePath(clip)) ||
                    (burn && QFileInfo::exists(burnedVideoPath(clip))) ||
                    (mux && QFileInfo::exists(muxedVideoPath(clip)));
    }
    return overwrite ? RangeOverwrite : RangeAccepted;
}

void MyHomePageState::generateSub(const QVariantMap& values, std::function<void(bool written)> done) {
    if (m_subtitleJob->running() || burning)
        return; // the progress dialogs are modal: one run at a time
    auto [fromTime, toTime] = rangeBounds(values);
    m_clipRuns.clear();
    for (int clip = 0; clip < videoClips.size(); ++clip) {
        const auto range = clipRange(clip, values);
        if (!range)
            return; // checkRange keeps the dialog open first
        // Range, path and layout are fixed now for the whole run. The burn and mux options are
        // not: they are read again when each clip reaches those steps.
        m_clipRuns.append(
            ClipRun{clip, range->first, range->second, videoSubtitlePath(clip), videoLayout(clip)});
    }
    // For a video run the times printed below are those of the first clip, not the pickers'.
    if (!m_clipRuns.isEmpty())
        std::tie(fromTime, toTime) = std::pair(m_clipRuns.first().from, m_clipRuns.first().to);
    m_clipIndex = 0;
    m_clipsWritten = 0;
    m_runForVideo = !m_clipRuns.isEmpty();
    // The range dialog's "按电脑时钟校正".
    m_runComputerClock = values.value(QStringLiteral("computerClock")).toBool();
    printConsole(QString::number(fromTime));
    printConsole(formatLocal(fromTime, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), clock));
    printConsole(QString::number(toTime));
    printConsole(formatLocal(toTime, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"), clock));

    setState([&] {
        generateNotice.clear();
        newSubtitleFile.clear();
    });
    // Kept for generated(), which calls it when a subtitle file fails or the last clip's is
    // written. A burn-in or track started for that clip may still be running then.
    m_generateDone = std::move(done);
    if (m_runForVideo) {
        startClipRun();
        return;
    }
    setState([&] {
        generating = true;
        generateMessage = QStringLiteral("Processing...");
        generateProgress = 0;
    });
    // The empty path lets the generator name the file in the data folder, and without a layout it
    // writes its fixed header and lines.
    m_subtitleJob->start(fromTime, toTime, clock, QString(), std::nullopt,
                         m_runComputerClock ? RecordClock::Computer : RecordClock::Instrument);
}

void MyHomePageState::dismissGenerateNotice() {
    setState([&] { generateNotice.clear(); });
}

void MyHomePageState::generated(const GenerateResult& result) {
    // Cleared for each result; nextClip sets it again before it starts another clip.
    const bool forVideo = std::exchange(m_runForVideo, false);
    const bool computerClock = m_runComputerClock;
    // With more clips to go the run goes on: its subtitles are not done yet.
    const bool lastClip = !forVideo || m_clipIndex + 1 >= m_clipRuns.size();
    // Stored in a member because the notices after the burn-in mention it too.
    m_noReadings = result.written() && result.noReadings;
    setState([&] {
        // Has to precede videoSubtitlesWritten, which may start the next clip and set generating
        // again.
        generating = false;
        generateNotice = feedback::generateFailed(result);
        if (result.written() && !forVideo)
            newSubtitleFile = QFileInfo(result.path).fileName();
    });
    if (!result.written()) {
        m_clipRuns.clear();
        printConsole(result.reason);
        notify(generateNotice);
    } else {
        printConsole(QStringLiteral("OK"));
        refreshFileList();
        // Which clock the times follow is worth a line whenever it is not the instruments' own.
        const QString clockNote = computerClock ? feedback::clockCorrected(result.clockLogs) : QString();
        if (!clockNote.isEmpty())
            log(clockNote);
        // One notice per plain run, the most important first: no readings, then the clock
        // correction, then the file name. The video path gives its own.
        if (forVideo)
            videoSubtitlesWritten(result);
        else if (m_noReadings)
            notify(feedback::noReadings());
        else if (!clockNote.isEmpty())
            notify(clockNote);
        else
            notify(feedback::subtitleWritten(QFileInfo(result.path).fileName()));
    }
    if (!result.written() || lastClip) {
        // The member is emptied before the call, so the callback runs once and one that it
        // installs itself is kept.
        if (auto done = std::exchange(m_generateDone, {}))
            done(result.written());
    }
}
