/*
 * Chunks are laid end to end in one temporary file, and an in-memory table of offset and size lets
 * each be read back by index, in any order. The file is opened by the first non-empty append. The
 * first failure is kept in m_error, which refuses later appends and which the final append checks
 * before it reads anything back.
 */
#include "store/download_spill.h"

#include <QDir>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

DownloadSpill::DownloadSpill(QString folder, QString dataFile)
    : m_folder(std::move(folder)), m_dataFile(std::move(dataFile)) {}

QString DownloadSpill::namePrefix(const QString& dataFile) {
    return QLatin1Char('.') + dataFile + QStringLiteral(".download-");
}

bool DownloadSpill::open(QString* error) {
    const auto folder = SafeFolder::open(m_folder, error, true);
    if (!folder)
        return false;
    // A file that never has a name, where the file system offers one.
    m_fd.reset(::openat(folder->fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    // Any failure of the nameless open, whatever its cause, falls through to the named file, so
    // the error reported is that of the second attempt.
    if (m_fd)
        return true;
    QString name;
    int why = 0;
    m_fd = folder->createUnique(namePrefix(m_dataFile), QString(), &name, &why, 0600);
    if (!m_fd) {
        *error = QStringLiteral("cannot make a temporary file in %1: %2").arg(m_folder, fileErrorText(why));
        return false;
    }
    // Nameless from now on: nothing of it can outlive the download.
    folder->remove(name);
    return true;
}

bool DownloadSpill::append(const QByteArray& chunk, QString* error) {
    // A chunk accepted after a lost one would hide a gap in the records.
    if (!m_error.isEmpty()) {
        *error = m_error;
        return false;
    }
    if (chunk.isEmpty())
        return true;
    if (!m_fd && !open(&m_error)) {
        *error = m_error;
        return false;
    }
    qint64 done = 0;
    // pwrite may take only part: with m_bytes 100 and a chunk of 50, a first write of 30 leaves 20
    // to go at offset 130.
    while (done < chunk.size()) {
        const ssize_t n = ::pwrite(m_fd.get(), chunk.constData() + done,
                                   static_cast<size_t>(chunk.size() - done), m_bytes + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = QStringLiteral("cannot keep the download's records in a temporary file in %1: %2")
                          .arg(m_folder, fileErrorText(errno));
            *error = m_error;
            return false;
        }
        done += n;
    }
    // Recorded only once the whole chunk is written, so no entry points at a partial one.
    m_chunks.emplace_back(m_bytes, chunk.size());
    m_bytes += chunk.size();
    m_lines += chunk.count('\n');
    return true;
}

bool DownloadSpill::readChunk(std::size_t index, QByteArray& out, QString* error) const {
    const auto [offset, size] = m_chunks.at(index);
    out.resize(static_cast<qsizetype>(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(m_fd.get(), out.data() + done, static_cast<size_t>(size - done), offset + done);
        // Zero means the file ends before the chunk does; errno is not set then, hence EIO.
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            *error = QStringLiteral("cannot read the download's temporary file in %1: %2")
                         .arg(m_folder, fileErrorText(n < 0 ? errno : EIO));
            return false;
        }
        done += n;
    }
    return true;
}

void removeStaleSpills(const QString& folder) {
    const auto dir = SafeFolder::open(folder, nullptr);
    if (!dir)
        return;
    // Must keep matching namePrefix plus six characters, as in ".a.txt.download-x1y2z3".
    static const QRegularExpression pattern(QStringLiteral("^\\..+\\.download-[a-z0-9]{6}$"));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        // A name only lives for an instant in a running download, whose file stays whole anyway.
        if (pattern.match(name).hasMatch() && dir->isRegularFile(name))
            dir->remove(name);
    }
}
