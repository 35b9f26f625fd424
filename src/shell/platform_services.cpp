#include "shell/platform_services.h"

#include "shell/define.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

bool registerPlatformService(const QString& name, const std::function<QString()>& check) {
    QString error;
    try {
        error = check();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (error.isEmpty())
        return true;
    QTextStream(stderr) << name << " failed to register: " << error
                        << ". The application may not function as expected until " << name
                        << " is removed from the build.\n";
    return false;
}

void registerCorePlatformServices() {
    registerPlatformService(QStringLiteral("documents folder"), [] {
        return getDocumentsDirectory().isEmpty() ? QStringLiteral("no documents folder") : QString();
    });
    registerPlatformService(QStringLiteral("file sharing"), [] {
        return QStandardPaths::findExecutable(QStringLiteral("xdg-email")).isEmpty()
                   ? QStringLiteral("xdg-email not found")
                   : QString();
    });
    registerPlatformService(QStringLiteral("preference store"), [] {
        QSettings store;
        return store.status() == QSettings::NoError ? QString() : QStringLiteral("settings not accessible");
    });
}
