#pragma once

#include <QString>

#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

// Writing into a folder that others may write into too (a shared data folder, the folder of a
// video). Anyone who can add a name there can plant a symbolic link under a name we are about to
// write, pointing at any file the user owns, or at nothing (a dangling link makes open(O_CREAT)
// create its target elsewhere). So every file is reached through the folder's descriptor with
// its bare name (openat and friends) and never through a link: O_NOFOLLOW on every open,
// O_EXCL where the file must be new. A name replaced by a rename is replaced itself, whatever it
// was; what a link pointed at is never touched.
//
// The folder's own path is followed as the user gave it: choosing it is theirs.

// The system's text for an error number (strerror); a link refused by O_NOFOLLOW says so.
QString fileErrorText(int error);

// A file descriptor that closes itself.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    explicit operator bool() const { return valid(); }
    int release();
    void reset(int fd = -1);

  private:
    int m_fd = -1;
};

class SafeFolder {
  public:
    // Opens the folder at `path`; with `create`, makes it first (and its parents) when missing.
    // nullopt with `error` set (the system's text) when it cannot be had.
    static std::optional<SafeFolder> open(const QString& path, QString* error, bool create = false);

    const QString& path() const { return m_path; }
    int fd() const { return m_fd.get(); }
    QString pathOf(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    // Opens the entry `name` with open(2) `flags` (O_CLOEXEC and O_NOFOLLOW always added; give
    // O_CREAT, O_EXCL, O_APPEND as needed). Only a regular file is opened: a link fails with
    // ELOOP, a folder, pipe or device with EINVAL-like refusal (see fileErrorText), without
    // blocking on a pipe. An invalid descriptor and `*error` set to the errno on failure.
    UniqueFd openFile(const QString& name, int flags, int* error, mode_t mode = 0644) const;

    // Creates a new, empty file named `prefix`, six random letters and digits, `suffix`, with
    // O_EXCL: it cannot exist before, and no link can stand in for it. `name` receives its name.
    UniqueFd createUnique(const QString& prefix, const QString& suffix, QString* name, int* error,
                          mode_t mode = 0644) const;

    // Renames entry `from` to `to` within the folder. With `replace`, whatever `to` is (a file, a
    // link) is replaced in one step; without, an existing `to` fails with EEXIST.
    bool rename(const QString& from, const QString& to, bool replace, int* error) const;
    // Renames entry `from` of this folder to `to` in `target` (same file system).
    bool renameTo(const QString& from, const SafeFolder& target, const QString& to, bool replace,
                  int* error) const;
    // Removes the entry `name` itself (a link, not what it points at). A missing entry counts as
    // removed.
    bool remove(const QString& name, int* error = nullptr) const;
    // The entry's own status (a link is reported as a link); nullopt when there is none.
    std::optional<struct stat> entryStatus(const QString& name) const;
    bool isRegularFile(const QString& name) const;
    bool isSymbolicLink(const QString& name) const;
    // Puts the folder's entries (a rename, a new file) on disk.
    void sync() const;

    // Makes a new folder `prefix` + six random characters inside this one, readable and writable
    // by the user alone: a place where a program we start may write by path, since nobody else
    // can put a name there. `name` receives its name.
    std::optional<SafeFolder> createPrivateFolder(const QString& prefix, QString* name, int* error) const;
    // Removes the entry `name` and, when it is a folder, what it holds (one level; links inside
    // are removed, not followed).
    void removeTree(const QString& name) const;

  private:
    SafeFolder(QString path, UniqueFd fd) : m_path(std::move(path)), m_fd(std::move(fd)) {}
    QString m_path;
    UniqueFd m_fd;
};

// The folder and bare name of a file path: the writers beside a video and exports to a chosen
// path open the folder and write the name inside it.
struct FolderAndName {
    QString folder;
    QString name;
};
FolderAndName splitFilePath(const QString& path);

// Writes a whole new file in `folder`, replacing `name` in one step only once it is complete and
// on disk: it goes to a unique hidden temporary beside it first, so a failure or a crash leaves
// the old file (or none) and no partial one under the name, and a link planted under the name
// is replaced, never written through. Not copyable; a write that is never committed removes its
// temporary.
class ReplacingFile {
  public:
    // Creates the temporary in the folder of `path`; ok() tells whether that worked.
    explicit ReplacingFile(const QString& path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    // One line with the path and the system's text.
    const QString& error() const { return m_error; }
    const QString& path() const { return m_path; }
    int fd() const { return m_fd.get(); }

    // Appends `n` bytes; false (and error()) on failure.
    bool write(const char* bytes, qint64 n);
    // Syncs the temporary and renames it to the name. With `replace` false, an existing name is
    // kept and the commit fails with EEXIST (see existed()). False (and error()) on failure; the
    // temporary is then still there for another try (commitAs) or removed by the destructor.
    bool commit(bool replace = true);
    // The same under another name in the same folder (the subtitle writer's next second).
    bool commitAs(const QString& name, bool replace);
    // The name was taken when a commit without replacing was tried.
    bool existed() const { return m_existed; }
    // Removes the temporary; nothing stays.
    void discard();

  private:
    bool fail(const QString& what, int error);

    QString m_path;
    std::optional<SafeFolder> m_folder;
    QString m_name;
    QString m_temporary;
    UniqueFd m_fd;
    QString m_error;
    bool m_synced = false;
    bool m_existed = false;
};
