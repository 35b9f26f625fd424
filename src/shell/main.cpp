#include "screens/home_build.h"
#include "shell/gui/command_line.h"
#include "shell/gui/keep_awake.h"
#include "shell/platform_services.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char* argv[])
{
    if (const auto exitCode = answerCommandLine(argc, argv))
        return *exitCode;
    QCoreApplication::setOrganizationName(QStringLiteral("VeskProject"));
    QCoreApplication::setApplicationName(QStringLiteral("VeskProject"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("VeskProject"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vesk"));

    registerCorePlatformServices();
    const bool keepAwake = registerPlatformService(QStringLiteral("keep awake"), keepAwakeAvailable);
    if (keepAwake)
        enableKeepAwake();

    QQuickStyle::setStyle(QStringLiteral("Material"));

    MyHomeStateBuilder state;
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("homeState"), QVariant::fromValue(&state)}});
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Vesk/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    state.initState();
    const int rc = app.exec();
    state.dispose();
    return rc;
}
