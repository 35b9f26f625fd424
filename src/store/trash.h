#pragma once

#include <QString>

// The desktop's trash, laid out as freedesktop.org desktops share it: a file goes to the
// trash of its own file system (the user's home trash, $XDG_DATA_HOME/Trash, when it lies on the
// same file system as the data home; else "$topdir/.Trash/$uid" when the administrator made that
// shared folder, or "$topdir/.Trash-$uid"), moved there by a rename into "files/" beside a note in
// "info/" of where it came from and when, so a file manager can show and restore it.
//
// Our own rather than QFile::moveToTrash: Qt 6.4's moves the file into "files/" of the current
// folder when it cannot establish a trash (seen with a data home that did not exist yet), where
// this one says that there is none.

struct TrashMove {
    bool moved = false;
    QString trashPath; // where the file is now
    QString error;     // why it could not go to a trash (no trash, or the system's text)
};

// Moves the file at `path` (its own entry, never through a link) to its trash. `now` is the
// local time stamped on the note ("2025-09-01T08:00:00").
TrashMove moveToTrash(const QString& path, const QString& now);

// The note of a file in the trash ("info/NAME.trashinfo" for "files/NAME"), for a restore to
// remove once the file is back.
QString trashInfoPathOf(const QString& trashPath);
