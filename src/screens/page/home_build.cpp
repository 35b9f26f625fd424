/*
 * Works out what the tabs and the range dialog's pickers show, from the inherited page state and
 * without changing it. Captions go through QCoreApplication::translate() on each call, so a caller
 * has to ask again after a language change instead of keeping the old text. The picker functions
 * at the end share one table, entriesOf(), which keeps labels, indexes and values in step with
 * each other.
 */
#include "screens/page/home_build.h"

#include "screens/feedback.h"
#include "shell/define.h"
#include "shell/numbers.h"
#include "store/data_files.h"
#include "store/services.h"
#include "store/upkeep.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdlib>

QList<MyHomeStateBuilder::InstrumentButton> MyHomeStateBuilder::instrumentButtons() const {
    QList<InstrumentButton> buttons;
    // The lists pair by index and the shorter one ends the loop, so an id without an address yet
    // gets no button.
    for (qsizetype i = 0; i < clientIds.size() && i < clientAddresses.size(); ++i) {
        const bool selected = clientIds[i] == selectedClient;
        // The selected instrument's data is in device; the others come from the cache, where an
        // unknown id yields a default DeviceClass.
        const DeviceClass known = selected ? device : deviceCache.value(clientIds[i]);
        const QString detail = feedback::instrumentTooltip(known);
        const QString mark = feedback::instrumentMark(known);
        QStringList words{detail, feedback::instrumentMarkText(mark)};
        // Empty parts go before the join, otherwise a tooltip with only one part would start or
        // end with the separator.
        words.removeAll(QString());
        buttons.append(
            {clientIds[i], clientAddresses[i], selected, words.join(QStringLiteral("  ")), detail, mark});
    }
    return buttons;
}

QString MyHomeStateBuilder::readAllTitle() const {
    return readAllRunning() ? QCoreApplication::translate("home", "停止全部")
                            : QCoreApplication::translate("home", "读取全部");
}

QString MyHomeStateBuilder::readAllProgressText() const {
    return readAllRunning() ? feedback::readAllProgress(readQueue.position(), readQueue.total()) : QString();
}

QString MyHomeStateBuilder::getInfoText() const {
    // A device time of zero or below gives an empty text; the caption line remains.
    const QString deviceTimeText =
        device.deviceTime > 0 ? formatTimeShortOrEmpty(device.deviceTime, clock) : QString();
    return QCoreApplication::translate("home", "当前时间: ") + formatTimeNowShort(clock) +
           QCoreApplication::translate("home", "\n仪器时间: ") + deviceTimeText +
           QCoreApplication::translate("home", "\n编号型号: ") + QString::number(device.serialNumber) +
           QLatin1Char('-') + QString::number(device.model) +
           QCoreApplication::translate("home", "\n存储空间: ") + QString::number(device.capacity * 256) +
           QCoreApplication::translate("home", "\n固件版本: ") + device.firmwareVersion +
           QCoreApplication::translate("home", "\n编译日期: ") + device.buildDate +
           QCoreApplication::translate("home", "\n原始数据: ") + device.rawText;
}

bool MyHomeStateBuilder::clockWarning() const {
    // Ahead and behind count alike: a difference of 3000 warns, 2999 does not.
    return absDiff(device.deviceTime, clock.now()) >= 3000;
}

QString MyHomeStateBuilder::clockText() const {
    return feedback::clockLine(instrumentClock());
}

QString MyHomeStateBuilder::getCountDown(int slot) const {
    // Slots 0 to 4 are accepted; another number gives an empty text instead of indexing the lists.
    if (slot < 0 || slot > 4)
        return QString();
    const qint64 d = workingTimes[slot] - clock.now();
    // A time equal to now still counts as valid and shows 0.
    if (d < 0)
        return QCoreApplication::translate("home", "无效时间");
    // The second line holds the power mode and the remaining time divided by 1000, right-aligned
    // in eight places. The division drops the rest: 65999 shows as 65.
    return formatTimeShortOrEmpty(workingTimes[slot], clock) + QLatin1Char('\n') +
           QString::number(powerModes[slot]) + QLatin1Char(' ') + QStringLiteral("%1").arg(d / 1000, 8);
}

QString MyHomeStateBuilder::getStartStopTitle() const {
    // Checked first, so a running recording offers the stop even when planned times lie ahead.
    if (recording())
        return QCoreApplication::translate("home", "停止");
    const qint64 now = clock.now();
    // Uses the same limit as getCountDown(): a time equal to now is still planned. One such time
    // among all of them is enough.
    const bool planned =
        std::any_of(workingTimes.begin(), workingTimes.end(), [now](qint64 t) { return t >= now; });
    return planned ? QCoreApplication::translate("home", "按计划启动")
                   : QCoreApplication::translate("home", "立即启动");
}

QString MyHomeStateBuilder::getReadTitle() const {
    return downloadRunning() ? QCoreApplication::translate("home", "停止读取")
                             : QCoreApplication::translate("home", "读取");
}

bool MyHomeStateBuilder::hideRebootButton() const {
    return !consoleEnabled || recording() || downloadRunning();
}

QList<MyHomeStateBuilder::FileCard> MyHomeStateBuilder::fileCards() const {
    QList<FileCard> cards;
    for (const MyFileInfo& info : files)
        cards.append({info.fileName, fileCardDetail(info, clock), info.fileName == selectedFile});
    return cards;
}

int MyHomeStateBuilder::newSubtitleIndex() const {
    // Without a new subtitle there is nothing to scroll to, so the list is not searched for an
    // empty name.
    if (newSubtitleFile.isEmpty())
        return -1;
    for (qsizetype i = 0; i < files.size(); ++i)
        if (files[i].fileName == newSubtitleFile)
            return static_cast<int>(i);
    return -1;
}

QString MyHomeStateBuilder::dataFolderText() const {
    return feedback::dataFolderText(services.files.folder());
}

QString MyHomeStateBuilder::retentionText() {
    return feedback::retentionText(kRetentionMs);
}

QString MyHomeStateBuilder::portText() const {
    return feedback::portText(daemonPort);
}

double MyHomeStateBuilder::segmentFraction(qint64 duration) {
    // A duration of 3.6e7 fills the bar: 1.8e7 gives 0.5, 7.2e7 is cut to 1 and a negative one to
    // 0.
    return std::clamp(static_cast<double>(duration) / 3.6e7, 0.0, 1.0);
}

QList<MyHomeStateBuilder::SegmentRow> MyHomeStateBuilder::segmentRows() const {
    QList<SegmentRow> rows;
    for (qsizetype i = 0; i < summaryLines.size(); ++i) {
        // A line without a matching duration keeps its row and gets an empty bar.
        const qint64 duration = i < summaryDurations.size() ? summaryDurations[i] : 0;
        rows.append({summaryLines[i], segmentFraction(duration)});
    }
    return rows;
}

QString MyHomeStateBuilder::documents() const {
    return services.documents;
}

QStringList MyHomeStateBuilder::powerModeLabels() {
    return {QCoreApplication::translate("home", "关闭"), QCoreApplication::translate("home", "仅5v输出"),
            QCoreApplication::translate("home", "仅12v输出"),
            QCoreApplication::translate("home", "5v和12v同时输出")};
}

namespace {
// A picker's entries are consecutive numbers, so the first value and the count describe them all,
// and index and value convert by adding or subtracting first.
struct PickerEntries {
    int first;
    int count;
    bool twoDigits;
};
PickerEntries entriesOf(MyHomeStateBuilder::Picker picker) {
    switch (picker) {
    case MyHomeStateBuilder::YearPicker:
        return {2025, 10, false};
    case MyHomeStateBuilder::MonthPicker:
        return {1, 12, false};
    case MyHomeStateBuilder::DayPicker:
        return {1, 31, false};
    case MyHomeStateBuilder::HourPicker:
        return {0, 24, true};
    case MyHomeStateBuilder::MinutePicker:
    case MyHomeStateBuilder::SecondPicker:
        return {0, 60, true};
    }
    // Reached for a value outside the enumeration: no entries, so pickerLabels() is empty and
    // pickerIndex() gives -1.
    return {0, 0, false};
}
QString labelOf(const PickerEntries& entries, int value) {
    // Pads with a zero to two places where asked: 7 becomes "07" for an hour but "7" for a month.
    return entries.twoDigits ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'))
                             : QString::number(value);
}
} // namespace

QStringList MyHomeStateBuilder::pickerLabels(Picker picker) {
    const PickerEntries entries = entriesOf(picker);
    QStringList labels;
    for (int i = 0; i < entries.count; ++i)
        labels.append(labelOf(entries, entries.first + i));
    return labels;
}

int MyHomeStateBuilder::pickerIndex(Picker picker, int value) {
    const PickerEntries entries = entriesOf(picker);
    const int index = value - entries.first;
    // For years, 2034 gives index 9, the last one; 2035 gives 10 and 2024 gives -1, and both
    // return -1.
    return index >= 0 && index < entries.count ? index : -1;
}

int MyHomeStateBuilder::pickerValue(Picker picker, int index) {
    // Reverses pickerIndex() for an index from 0 to count - 1. The index is not checked, so the
    // caller must not pass on the -1 that means no entry.
    return entriesOf(picker).first + index;
}

QString MyHomeStateBuilder::pickerText(Picker picker, int value) {
    const PickerEntries entries = entriesOf(picker);
    // An hour of 7 shows "07"; a year of 2019, which has no entry, shows its bare number.
    return pickerIndex(picker, value) >= 0 ? labelOf(entries, value) : QString::number(value);
}
