/*
 * Computes the instrument buttons, the information text and the clock check of the home tab from
 * the page state, afresh on each call.
 */
#include "screens/home_build.h"

#include "shell/define.h"

#include <QVariantMap>

#include <cstdlib>
#include <stdexcept>

QVariantList MyHomeStateBuilder::instrumentButtons() const
{
    QVariantList buttons;
    // Ids and addresses pair up by index, and the shorter list ends the loop, so an id without its
    // address gets no button.
    for (qsizetype i = 0; i < clientIds.size() && i < clientAddresses.size(); ++i) {
        buttons.append(QVariantMap{{QStringLiteral("label"), clientAddresses[i]},
                                   {QStringLiteral("selected"), clientIds[i] == selectedClient}});
    }
    return buttons;
}

QString MyHomeStateBuilder::getInfoText() const
{
    QString deviceTimeText;
    // A device time of zero or below leaves the text empty, while its caption still appears.
    if (device.deviceTime > 0) {
        try {
            deviceTimeText = formatTimeShort(device.deviceTime, clock);
        } catch (const std::out_of_range&) {
            // A clock beyond any calendar date: show nothing rather than lose the tab.
        }
    }
    return QStringLiteral("当前时间: ") + formatTimeNowShort(clock) +
           QStringLiteral("\n仪器时间: ") + deviceTimeText +
           QStringLiteral("\n编号型号: ") + QString::number(device.serialNumber) + QLatin1Char('-') +
           QString::number(device.model) +
           QStringLiteral("\n存储空间: ") + QString::number(device.capacity * 256) +
           QStringLiteral("\n固件版本: ") + device.firmwareVersion +
           QStringLiteral("\n编译日期: ") + device.buildDate +
           QStringLiteral("\n原始数据: ") + device.rawText;
}

bool MyHomeStateBuilder::clockWarning() const
{
    // The difference counts in both directions: 3000 ahead or behind warns, 2999 does not.
    return std::llabs(device.deviceTime - clock.now()) >= 3000;
}
