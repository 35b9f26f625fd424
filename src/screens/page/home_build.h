#pragma once

#include "shell/page/home_state.h"
#include "shell/version.h"

#include <QList>
#include <QVariantList>

// The screen building: every label, colour, visibility and enablement the tabs show, computed
// from the page state. The views reach them through the page's face (HomeFace), which redraws
// from them after each change.
class MyHomeStateBuilder : public MyHomePageState {
    Q_OBJECT

  public:
    using MyHomePageState::MyHomePageState;

    // The range dialog's pickers, by the value they hold.
    enum Picker { YearPicker, MonthPicker, DayPicker, HourPicker, MinutePicker, SecondPicker };
    Q_ENUM(Picker)
    // The entries' labels: years 2025 to 2034, months 1 to 12, days 1 to 31 as plain numbers;
    // hours 00 to 23, minutes and seconds 00 to 59 with two digits.
    static QStringList pickerLabels(Picker picker);
    // The entry that holds `value`, or -1 when none does (a default year before 2025): the
    // picker then highlights no entry, and its keys and list move only among the entries.
    static int pickerIndex(Picker picker, int value);
    // The value of entry `index`.
    static int pickerValue(Picker picker, int index);
    // What the picker shows: its entry's label, or the bare number of a value not among them.
    static QString pickerText(Picker picker, int value);

    // Home tab conditions
    bool recording() const { return device.recording != 0; }
    bool liveOutput() const { return device.liveOutput != 0; }
    bool identified() const { return device.serialNumber > 0; }

    // One button per connected instrument, in the order they connected: the address as its
    // label; "serial-model" as its second line once the instrument answered "info" ("" before);
    // the mark of recording or live output (feedback::instrumentMark) as last known; the
    // tooltip says both in words.
    struct InstrumentButton {
        qint64 id = 0;
        QString label;
        bool selected = false;
        QString tooltip;
        QString detail;
        QString mark;
    };
    QList<InstrumentButton> instrumentButtons() const;
    int instrumentColumns() const { return clientAddresses.size() == 1 ? 1 : 2; }
    QString getInfoText() const;
    bool clockWarning() const;
    // The instrument's measured clock offset and drift, below the information block.
    QString clockText() const;
    bool liveVisible() const { return liveOutput(); }
    bool recordingImageVisible() const { return recording() && !liveOutput(); }
    QString getCountDown(int slot) const;
    QString getStartStopTitle() const;
    bool startStopEnabled() const { return !downloadRunning(); }
    QString getReadTitle() const;
    bool readEnabled() const { return !recording(); }
    // "读取全部": shown while an instrument is connected; "停止全部" while its turn runs, when it
    // stops it; off while a read the user started runs.
    bool readAllVisible() const { return !clientIds.isEmpty() || readAllRunning(); }
    QString readAllTitle() const;
    bool readAllEnabled() const { return readAllRunning() || !downloadRunning(); }
    // "第 2 台 / 共 5 台" while the turn runs, "" otherwise.
    QString readAllProgressText() const;
    bool writeDepthVisible() const { return recording() && liveOutput() && device.model == 5; }
    bool hideRebootButton() const;
    bool consoleVisible() const { return !hideRebootButton(); }
    bool sendEnabled() const { return !recording(); }

    // Files tab
    // One card per file, in the list's order.
    struct FileCard {
        QString name;
        QString detail;
        bool selected = false;
    };
    QList<FileCard> fileCards() const;
    // One row per segment, newest first, with its bar's fill 0..1.
    struct SegmentRow {
        QString line;
        double fraction = 0;
    };
    QList<SegmentRow> segmentRows() const;
    bool fileActionActive() const { return !selectedFile.isEmpty(); }
    bool trimActive() const {
        return !selectedFile.isEmpty() && !selectedFile.endsWith(QLatin1String(".ass"));
    }
    static double segmentFraction(qint64 duration);
    // Where the file list scrolls to: the row of the file the last subtitle run wrote, or -1.
    int newSubtitleIndex() const;
    // The application bar's menu.
    QString dataFolderText() const;
    static QString retentionText();
    QString portText() const;

    // Range dialog, video
    bool videoChosen() const { return videoInfo.has_value(); }
    // The chosen video's description, or why the chosen file cannot serve.
    QString videoText() const;
    // One line per chosen clip: its name and the offset it gets.
    QStringList videoClipLines() const;
    QString fromVideoText() const;
    QString burnText() const;
    // The value checkboxes: {"name", "label"} each, in the lines' order.
    static QVariantList videoFields();
    // The notes under the pickers for these values: what the pickers cannot show of the
    // video's start, an unreadable offset, a file over 100 MB, a missing Chinese font.
    QString rangeNote(const QVariantMap& values) const;

    static QStringList powerModeLabels();
    QString documents() const;
    static QString versionText() { return QLatin1String(kVersionText); }
    static QString buildText() { return QLatin1String(kBuildText); }
};
