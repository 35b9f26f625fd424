#include "screens/home_build.h"
#include "shell/define.h"
#include "shell/gui/command_line.h"
#include "shell/gui/keep_awake.h"
#include "shell/platform_services.h"
#include "shell/services.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

int main(int argc, char* argv[]) {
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

    Services services(getDocumentsDirectory());
    MyHomeStateBuilder state(services);
    QQmlApplicationEngine engine;
    // The Vesk module is linked in; its files lie under qrc:/Vesk.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("homeState"), QVariant::fromValue(&state)}});
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    // Imported from outside the module, as any user of it would, so the module's C++ types are
    // registered before its files are compiled (Qt 6.4 has no loadFromModule).
    engine.loadData(QByteArrayLiteral("import Vesk\nMain {}\n"), QUrl(QStringLiteral("qrc:/vesk-main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;

    state.initState();
    const int rc = app.exec();
    state.dispose();
    return rc;
}
