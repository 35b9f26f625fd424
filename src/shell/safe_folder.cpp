/*
 * Works on files relative to an open folder descriptor, so a name keeps meaning an entry of that
 * same folder even if the folder's path is renamed meanwhile, and replaces a file in one step.
 * UniqueFd owns the descriptors, SafeFolder runs the system calls on them, and ReplacingFile
 * builds on both: it fills a temporary file beside the target, syncs it and renames it into place.
 * System errors stay errno values until fileErrorText puts them into words.
 */
#include "shell/safe_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
QByteArray native(const QString& name) {
    return QFile::encodeName(name);
}

QString randomLetters() {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QString out;
    // The array's size counts its closing zero byte, so the bound is 37 - 1 = 36 and the index
    // runs from 0 to 35. Six letters give 36^6, about 2.2 billion names.
    for (int i = 0; i < 6; ++i)
        out += QLatin1Char(kAlphabet[QRandomGenerator::system()->bounded(int(sizeof kAlphabet) - 1)]);
    return out;
}

void setError(int* error, int value) {
    if (error)
        *error = value;
}

// A unique name is found at once unless someone fills the folder with our pattern on purpose.
constexpr int kUniqueTries = 100;

// mkdir -p, keeping the system's reason for a failure (QDir::mkpath drops it).
bool makeFolders(const QString& path, int* error) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    qsizetype at = 0;
    // The search starts past the leading slash. For "/a/b", at = 2 gives the step "/a", then at =
    // -1 gives the whole path and ends the loop.
    for (;;) {
        at = clean.indexOf(QLatin1Char('/'), at + 1);
        const QString step = at < 0 ? clean : clean.left(at);
        if (::mkdir(native(step).constData(), 0755) != 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
        if (at < 0)
            break;
    }
    // mkdir answers EEXIST for a plain file too, so the last part still has to prove that it is a
    // folder.
    if (!QFileInfo(clean).isDir()) {
        *error = ENOTDIR;
        return false;
    }
    return true;
}
} // namespace

QString fileErrorText(int error) {
    if (error == ELOOP)
        return QStringLiteral("it is a symbolic link, which is never followed");
    // An error of 0 would be worded as a success inside a failure message.
    if (error == 0)
        error = EIO;
    return QString::fromLocal8Bit(std::strerror(error));
}

// Closes the descriptor held so far and takes over the other's, which is left at -1 so that it is
// not closed twice.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other)
        reset(other.release());
    return *this;
}

// Gives up ownership without closing: from here on the caller has to close the descriptor.
int UniqueFd::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

void UniqueFd::reset(int fd) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

std::optional<SafeFolder> SafeFolder::open(const QString& path, QString* error, bool create) {
    int why = 0;
    if (create && !QFileInfo(path).isDir() && !makeFolders(path, &why)) {
        if (error)
            *error = QStringLiteral("cannot create the folder %1: %2").arg(path, fileErrorText(why));
        return std::nullopt;
    }
    // O_DIRECTORY makes a plain file under this path fail with ENOTDIR instead of being opened as
    // a folder.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = errno;
        if (error)
            *error = QStringLiteral("cannot open the folder %1: %2").arg(path, fileErrorText(why));
        return std::nullopt;
    }
    return SafeFolder(path, UniqueFd(fd));
}

// Opens first and checks the kind afterwards on the descriptor itself, so the file checked is the
// file returned even if the name is swapped in between. A symbolic link as the name fails with
// ELOOP.
UniqueFd SafeFolder::openFile(const QString& name, int flags, int* error, mode_t mode) const {
    // O_NONBLOCK: a pipe planted under the name must not hang the open; it is refused below.
    UniqueFd fd(
        ::openat(m_fd.get(), native(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
    if (!fd) {
        setError(error, errno);
        return fd;
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        setError(error, errno);
        return UniqueFd();
    }
    if (!S_ISREG(status.st_mode)) {
        setError(error, S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
        return UniqueFd();
    }
    // The flag was needed for the open alone; reads and writes block as usual again unless the
    // caller asked otherwise.
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

UniqueFd SafeFolder::createUnique(const QString& prefix, const QString& suffix, QString* name, int* error,
                                  mode_t mode) const {
    for (int i = 0; i < kUniqueTries; ++i) {
        const QString candidate = prefix + randomLetters() + suffix;
        // O_EXCL refuses a name that exists, even as a dangling link, so a valid descriptor means
        // this call made the file. EEXIST draws new letters; another error ends the search.
        UniqueFd fd(::openat(m_fd.get(), native(candidate).constData(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (fd) {
            if (name)
                *name = candidate;
            return fd;
        }
        if (errno != EEXIST) {
            setError(error, errno);
            return UniqueFd();
        }
    }
    setError(error, EEXIST);
    return UniqueFd();
}

bool SafeFolder::renameTo(const QString& from, const SafeFolder& target, const QString& to, bool replace,
                          int* error) const {
    const QByteArray a = native(from), b = native(to);
    if (replace) {
        if (::renameat(m_fd.get(), a.constData(), target.fd(), b.constData()) == 0)
            return true;
        setError(error, errno);
        return false;
    }
    if (::renameat2(m_fd.get(), a.constData(), target.fd(), b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes say that the flag or the call is not supported, and only they lead to the
    // fallback. A taken name gives EEXIST and is reported here.
    if (errno != EINVAL && errno != ENOSYS) {
        setError(error, errno);
        return false;
    }
    // A file system without RENAME_NOREPLACE: a hard link fails on an existing name just the
    // same, and then the old name goes.
    if (::linkat(m_fd.get(), a.constData(), target.fd(), b.constData(), 0) != 0) {
        setError(error, errno);
        return false;
    }
    ::unlinkat(m_fd.get(), a.constData(), 0);
    return true;
}

bool SafeFolder::rename(const QString& from, const QString& to, bool replace, int* error) const {
    return renameTo(from, *this, to, replace, error);
}

bool SafeFolder::remove(const QString& name, int* error) const {
    // A name that is already gone counts as removed.
    if (::unlinkat(m_fd.get(), native(name).constData(), 0) == 0 || errno == ENOENT)
        return true;
    setError(error, errno);
    return false;
}

// Describes a link itself, not its target, which both checks below rely on. A failed lookup gives
// nullopt, so they answer false for a missing name.
std::optional<struct stat> SafeFolder::entryStatus(const QString& name) const {
    struct stat status {};
    if (::fstatat(m_fd.get(), native(name).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return status;
}

bool SafeFolder::isRegularFile(const QString& name) const {
    const auto status = entryStatus(name);
    return status && S_ISREG(status->st_mode);
}

bool SafeFolder::isSymbolicLink(const QString& name) const {
    const auto status = entryStatus(name);
    return status && S_ISLNK(status->st_mode);
}

// Makes changed entries, such as a rename, durable; a file's contents need their own fsync.
void SafeFolder::sync() const {
    ::fsync(m_fd.get());
}

std::optional<SafeFolder> SafeFolder::createPrivateFolder(const QString& prefix, QString* name,
                                                          int* error) const {
    for (int i = 0; i < kUniqueTries; ++i) {
        const QString candidate = prefix + randomLetters();
        if (::mkdirat(m_fd.get(), native(candidate).constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            setError(error, errno);
            return std::nullopt;
        }
        const int fd = ::openat(m_fd.get(), native(candidate).constData(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Stored before the clean-up below, whose own system call may change errno.
            setError(error, errno);
            ::unlinkat(m_fd.get(), native(candidate).constData(), AT_REMOVEDIR);
            return std::nullopt;
        }
        if (name)
            *name = candidate;
        return SafeFolder(pathOf(candidate), UniqueFd(fd));
    }
    setError(error, EEXIST);
    return std::nullopt;
}

void SafeFolder::removeTree(const QString& name) const {
    const QByteArray n = native(name);
    // A plain file or a symbolic link fails this open and is unlinked by name, so a link's target
    // stays untouched.
    const int fd = ::openat(m_fd.get(), n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(m_fd.get(), n.constData(), 0);
        return;
    }
    // On success the stream owns fd and closedir closes it; the explicit close serves only a
    // failed fdopendir.
    if (DIR* dir = ::fdopendir(fd)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                ::unlinkat(fd, entry->d_name, 0);
        }
        ::closedir(dir); // closes fd
    } else {
        ::close(fd);
    }
    ::unlinkat(m_fd.get(), n.constData(), AT_REMOVEDIR);
}

// "/data/a.txt" gives "/data" and "a.txt"; a bare "a.txt" gives the folder ".".
FolderAndName splitFilePath(const QString& path) {
    const QFileInfo info(path);
    return FolderAndName{info.path(), info.fileName()};
}

ReplacingFile::ReplacingFile(const QString& path) : m_path(path) {
    const FolderAndName parts = splitFilePath(path);
    m_name = parts.name;
    QString error;
    m_folder = SafeFolder::open(parts.folder, &error);
    if (!m_folder) {
        m_error = QStringLiteral("cannot write %1: %2").arg(path, error);
        return;
    }
    int why = 0;
    // The temporary file must lie in the target's folder, because a rename cannot cross file
    // systems. For "a.txt" it gets a hidden name such as ".a.txt.k3x9q0.tmp".
    m_fd = m_folder->createUnique(QLatin1Char('.') + m_name + QLatin1Char('.'), QStringLiteral(".tmp"),
                                  &m_temporary, &why);
    if (!m_fd)
        fail(QStringLiteral("cannot write %1"), why);
}

ReplacingFile::~ReplacingFile() {
    discard();
}

bool ReplacingFile::fail(const QString& what, int error) {
    m_error = what.arg(m_path) + QStringLiteral(": ") + fileErrorText(error);
    return false;
}

bool ReplacingFile::write(const char* bytes, qint64 n) {
    if (!m_fd)
        return false;
    // The system may take fewer bytes than offered: with 4 of 10 written, the next turn offers the
    // remaining 6. An interrupted call is simply repeated.
    while (n > 0) {
        const ssize_t done = ::write(m_fd.get(), bytes, static_cast<size_t>(n));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return fail(QStringLiteral("cannot write %1"), errno);
        }
        bytes += done;
        n -= done;
    }
    return true;
}

bool ReplacingFile::commit(bool replace) {
    return commitAs(m_name, replace);
}

bool ReplacingFile::commitAs(const QString& name, bool replace) {
    // After a failed rename the descriptor is closed but the temporary file remains, so another
    // call may try a different name. After a success or a discard both are gone and nothing can be
    // committed.
    if (!m_fd && m_temporary.isEmpty())
        return false;
    m_existed = false;
    // The contents must reach the disk before the rename, or a crash could leave the final name on
    // incomplete data. A retry skips this, as the descriptor is closed by then.
    if (!m_synced) {
        if (::fsync(m_fd.get()) != 0)
            return fail(QStringLiteral("cannot write %1"), errno);
        m_fd.reset();
        m_synced = true;
    }
    const QString before = m_path;
    // Set before the rename so that a failure message names the path tried; the old path comes
    // back afterwards.
    if (name != m_name)
        m_path = m_folder->pathOf(name);
    int why = 0;
    if (!m_folder->rename(m_temporary, name, replace, &why)) {
        // Lets a taken name be told apart from other failures, which matters when `replace` is
        // false.
        m_existed = why == EEXIST;
        const bool failed = fail(QStringLiteral("cannot write %1"), why);
        m_path = before;
        return failed;
    }
    m_name = name;
    m_temporary.clear();
    m_error.clear();
    m_folder->sync();
    return true;
}

// A successful commit has cleared the temporary name, so the destructor's call here leaves the
// finished file alone.
void ReplacingFile::discard() {
    m_fd.reset();
    if (m_folder && !m_temporary.isEmpty())
        m_folder->remove(m_temporary);
    m_temporary.clear();
}
