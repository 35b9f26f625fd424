#include "screens/gui/language.h"
#include "screens/gui/main_window.h"
#include "screens/page/home_face.h"
#include "shell/app/command_line.h"
#include "shell/app/keep_awake.h"
#include "shell/define.h"
#include "shell/memory.h"
#include "shell/platform_services.h"
#include "store/services.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

namespace {

qint64 residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    if (const auto exitCode = answerCommandLine(argc, argv))
        return *exitCode;
    QCoreApplication::setOrganizationName(QStringLiteral("VeskProject"));
    QCoreApplication::setApplicationName(QStringLiteral("VeskProject"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VeskProject"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk"));

    // The icon font's package installs it as TrueType and as WOFF2, and the system's font list
    // hands the compressed one out by default: every thread that draws an icon would unpack it
    // first. The TrueType file, added after the system's fonts are listed, is read in place.
    QFontDatabase::hasFamily(QStringLiteral("Material Icons"));
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"));
    Language::install(QString::fromLatin1(requestedLanguage(argc, argv)));
    registerCorePlatformServices();
    const bool firstFrameExit = wantsFirstFrameExit(argc, argv);

    Services services(getDocumentsDirectory());
    MyHomeStateBuilder state(services);
    state.readOnConnect = wantsReadOnConnect(argc, argv);
    HomeFace face(state);
    QQmlApplicationEngine engine;
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    QQuickWindow* window = loadMainWindow(engine, face);
    if (engine.rootObjects().isEmpty())
        return 1;
    // The views of what went (a thousand connections, a month's plot) are the engine's garbage
    // until it collects, and hold the blocks they were made of until then.
    collectBeforeMemoryReturn([&engine] { engine.collectGarbage(); });
    if (window) {
        // The session bus is asked only once the window shows: connecting to it can take long,
        // and nothing on the first frame needs it.
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [firstFrameExit, window] {
                if (firstFrameExit) {
                    // The tab is made with the window, so this frame shows it; should it come
                    // later (a tab that waits for something), the frame that shows it is timed.
                    const auto tabShown = [window] {
                        const QObject* body = window->findChild<QObject*>(QStringLiteral("tabBody"));
                        return body && body->property("item").value<QObject*>();
                    };
                    const auto reportTab = [] {
                        std::printf("tab frame %lld KiB\n", static_cast<long long>(residentKiB()));
                        std::fflush(stdout);
                        QCoreApplication::exit(0);
                    };
                    std::printf("first frame %lld KiB\n", static_cast<long long>(residentKiB()));
                    std::fflush(stdout);
                    if (tabShown()) {
                        reportTab();
                        return;
                    }
                    QObject::connect(
                        window, &QQuickWindow::frameSwapped, window,
                        [tabShown, reportTab] {
                            if (tabShown())
                                reportTab();
                        },
                        Qt::QueuedConnection);
                    window->update();
                    return;
                }
                if (registerPlatformService(QStringLiteral("the screen may dim or lock during a session"),
                                            keepAwakeAvailable))
                    enableKeepAwake();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }

    state.initState();
    const int rc = app.exec();
    state.dispose();
    return rc;
}
