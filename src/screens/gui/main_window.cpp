#include "screens/gui/main_window.h"

#include "screens/page/home_face.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

QQuickWindow* loadMainWindow(QQmlApplicationEngine& engine, HomeFace& face) {
    // The Vesk module is linked in; its files lie under qrc:/Vesk.
    engine.addImportPath(QStringLiteral("qrc:/"));
    engine.setInitialProperties({{QStringLiteral("homeState"), QVariant::fromValue(&face)}});
    // Imported from outside the module, as any user of it would, so the module's C++ types are
    // registered before its files are compiled (Qt 6.4 has no loadFromModule).
    engine.loadData(QByteArrayLiteral("import Vesk\nMain {}\n"), QUrl(QStringLiteral("qrc:/vesk-main.qml")));
    if (engine.rootObjects().isEmpty())
        return nullptr;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    // Presented on the render thread; the face takes it on its own.
    if (window)
        QObject::connect(window, &QQuickWindow::frameSwapped, &face, &HomeFace::framePresented,
                         Qt::QueuedConnection);
    return window;
}
