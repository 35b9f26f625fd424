// The yardstick of the start-up benchmark: the least a Qt Quick Controls window in the
// application's style (Material, dark) needs to draw its first frame. Prints what the
// application prints with --first-frame, then exits.
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    qputenv("QT_QUICK_CONTROLS_MATERIAL_THEME", "Dark");
    QQmlApplicationEngine engine;
    engine.loadData(QByteArrayLiteral("import QtQuick\n"
                                      "import QtQuick.Controls\n"
                                      "ApplicationWindow {\n"
                                      "    visible: true; width: 1024; height: 700\n"
                                      "    Label { anchors.centerIn: parent; text: \"VeskProject\" }\n"
                                      "}\n"));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &app,
        [] {
            QFile status(QStringLiteral("/proc/self/status"));
            long long kib = -1;
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray& line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        kib = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            std::printf("first frame %lld KiB\n", kib);
            std::fflush(stdout);
            QCoreApplication::exit(0);
        },
        static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    return app.exec();
}
