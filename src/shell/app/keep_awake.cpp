/*
 * Uses the session bus to ask the desktop to keep the screen on. keepAwakeAvailable is asked first
 * and explains a failure in words; enableKeepAwake then sends one request.
 */
#include "shell/app/keep_awake.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
}

QString keepAwakeAvailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An empty result means success, so a failure without a message of its own gets a fixed text.
    if (!bus.isConnected())
        return bus.lastError().message().isEmpty() ? QStringLiteral("no session bus")
                                                   : bus.lastError().message();
    return QString();
}

void enableKeepAwake() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/ScreenSaver"), kService, QStringLiteral("Inhibit"));
    // Inhibit takes the application's name first and the reason second.
    call << QStringLiteral("VeskProject") << QStringLiteral("Instrument session");
    // The inhibition lasts as long as this connection; the cookie is never needed.
    bus.asyncCall(call);
}
