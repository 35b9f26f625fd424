#pragma once

#include <QList>
#include <QString>

#include <optional>

// The offset a video was lined up with (the data clock minus the camera's clock), remembered in
// a small text file beside the video: "dive.mp4" keeps it in "dive.mp4.vesk". Subtitles, the
// burn-in and the subtitle track of that video use it unless an offset is given for the run.
// The file is one line, "offset=" and the shift as the time grammar writes it ("-2.4s", "-8h"),
// after comment lines starting with '#'.

QString videoOffsetPath(const QString& video);

struct StoredOffset {
    std::optional<qint64> offsetMs; // none: no side file
    QString error;                  // a side file that could not be read, one line
};
// Reads the side file of `video`. No file is no offset and no error; a link, a file that is not
// a small regular file or one without a readable "offset=" line is an error.
StoredOffset readVideoOffset(const QString& video);

// Writes the side file of `video`: a new file beside it, renamed over the old one, so a link
// under the side file's name is replaced, never written through, and a reader never sees half a
// file. False with a one-line `error` when it cannot.
bool writeVideoOffset(const QString& video, qint64 offsetMs, QString* error);

// The offset of each clip of one camera's survey. A clip's own remembered offset (set for that
// clip) comes first; the clips without one take the camera's: the first remembered offset among
// the clips, in the order given, or 0 when none has one. An offset given for the run (`given`)
// overrides all of them.
struct ClipOffset {
    enum class Source { Given, Own, Camera, None };
    qint64 offsetMs = 0;
    Source source = Source::None;
    QString from; // for Camera: the clip whose side file gave it
};
QList<ClipOffset> clipOffsets(const QList<StoredOffset>& stored, const QStringList& videos,
                              std::optional<qint64> given);
