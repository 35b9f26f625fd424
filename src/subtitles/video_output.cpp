/*
 * Brings a video from an outside program to its destination by way of a private work folder.
 * prepare() opens the destination's folder and makes the work folder in it, the program writes to
 * workPath(), and commit() checks the result and renames it. discard() clears up after success,
 * failure and destruction alike.
 */
#include "subtitles/video_output.h"

#include "shell/safe_folder.h"

VideoOutput::VideoOutput(QString destination, bool replace)
    : m_destination(std::move(destination)), m_replace(replace) {}

VideoOutput::~VideoOutput() {
    discard();
}

bool VideoOutput::prepare() {
    const FolderAndName where = splitFilePath(m_destination);
    m_name = where.name;
    QString error;
    m_folder = SafeFolder::open(where.folder, &error);
    if (!m_folder) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_destination, error);
        return false;
    }
    int why = 0;
    const auto work = m_folder->createPrivateFolder(QLatin1Char('.') + m_name + QStringLiteral(".part-"),
                                                    &m_workFolder, &why);
    if (!work) {
        m_error = QStringLiteral("cannot write %1: %2").arg(m_destination, fileErrorText(why));
        return false;
    }
    m_workPath = work->pathOf(m_name);
    return true;
}

bool VideoOutput::commit(const VideoExpectation& expected, const QString& programMessages,
                         const QString& ffprobe) {
    const auto fail = [&](const QString& why) {
        m_error = programMessages.isEmpty() ? why : why + QLatin1Char('\n') + programMessages;
        discard();
        return false;
    };
    // Also catches a commit after a failed prepare() or after discard(), when no work folder is
    // left.
    if (!m_folder || m_workFolder.isEmpty())
        return fail(QStringLiteral("nothing was written"));
    const QString wrong = checkVideoOutput(m_workPath, expected, ffprobe);
    if (!wrong.isEmpty())
        return fail(wrong);
    const auto work = SafeFolder::open(m_folder->pathOf(m_workFolder), &m_error);
    if (!work)
        return fail(m_error);
    int why = 0;
    // The rename comes only after the check has passed, so a rejected video leaves whatever stood
    // at the destination untouched.
    if (!work->renameTo(m_name, *m_folder, m_name, m_replace, &why)) {
        return fail(
            why == EEXIST && !m_replace
                ? QStringLiteral("%1 exists").arg(m_destination)
                : QStringLiteral("cannot rename the video to %1: %2").arg(m_destination, fileErrorText(why)));
    }
    m_folder->sync();
    discard();
    m_error.clear();
    return true;
}

// Clearing the name makes a repeated call do nothing, as when the destructor runs after commit().
void VideoOutput::discard() {
    if (m_folder && !m_workFolder.isEmpty())
        m_folder->removeTree(m_workFolder);
    m_workFolder.clear();
}
