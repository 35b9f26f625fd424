/*
 * Checks at start-up which services of the desktop can be used and reports each missing one on
 * stderr, without stopping the application. Each check is a small function whose text answer
 * passes through one shared reporter.
 */
#include "shell/platform_services.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

bool registerPlatformService(const QString& withoutIt, const std::function<QString()>& check) {
    QString error;
    try {
        // A standard exception thrown here becomes the failure text below, so it counts as a
        // missing service.
        error = check();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty())
        return true;
    QTextStream(stderr) << error << ": " << withoutIt << '\n';
    return false;
}

// The results are ignored: a failed check costs one console line, and the next check still runs.
void registerCorePlatformServices() {
    registerPlatformService(QStringLiteral("the data folder goes in the home folder instead"), [] {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).isEmpty()
                   ? QStringLiteral("no documents folder")
                   : QString();
    });
    registerPlatformService(QStringLiteral("sharing opens the file's folder instead"), [] {
        return QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()
                   ? QStringLiteral("xdg-email not found")
                   : QString();
    });
    registerPlatformService(QStringLiteral("the planned start times are not kept"), [] {
        QSettings store;
        return store.status() == QSettings::NoError ? QString()
                                                    : QStringLiteral("the settings file cannot be used");
    });
}
