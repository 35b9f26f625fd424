#pragma once

#include "shell/page/home_state.h"
#include "shell/version.h"

#include <QVariantList>

// The page state as the views see it: every label, colour, visibility and enablement the
// tabs show is one of these read-only properties, recomputed from the state on each redraw.
class MyHomeStateBuilder : public MyHomePageState {
    Q_OBJECT
    // Home tab
    Q_PROPERTY(QVariantList instrumentButtons READ instrumentButtons NOTIFY changed)
    Q_PROPERTY(int instrumentColumns READ instrumentColumns NOTIFY changed)
    Q_PROPERTY(QString infoText READ getInfoText NOTIFY changed)
    Q_PROPERTY(bool clockWarning READ clockWarning NOTIFY changed)
    Q_PROPERTY(QString clockText READ clockText NOTIFY changed)
    Q_PROPERTY(bool liveVisible READ liveVisible NOTIFY changed)
    Q_PROPERTY(QString readout READ readout NOTIFY changed)
    Q_PROPERTY(bool recordingImageVisible READ recordingImageVisible NOTIFY changed)
    Q_PROPERTY(QString countDown0 READ countDown0 NOTIFY changed)
    Q_PROPERTY(QString countDown1 READ countDown1 NOTIFY changed)
    Q_PROPERTY(bool commandRowVisible READ identified NOTIFY changed)
    Q_PROPERTY(QString startStopTitle READ getStartStopTitle NOTIFY changed)
    Q_PROPERTY(bool startStopEnabled READ startStopEnabled NOTIFY changed)
    Q_PROPERTY(QString readTitle READ getReadTitle NOTIFY changed)
    Q_PROPERTY(bool readEnabled READ readEnabled NOTIFY changed)
    Q_PROPERTY(bool writeDepthVisible READ writeDepthVisible NOTIFY changed)
    Q_PROPERTY(bool consoleVisible READ consoleVisible NOTIFY changed)
    Q_PROPERTY(bool sendEnabled READ sendEnabled NOTIFY changed)
    Q_PROPERTY(QString commandText READ commandText NOTIFY changed)
    // Files tab
    Q_PROPERTY(QVariantList fileCards READ fileCards NOTIFY changed)
    Q_PROPERTY(QVariantList segmentRows READ segmentRows NOTIFY changed)
    Q_PROPERTY(bool deleteActive READ fileActionActive NOTIFY changed)
    Q_PROPERTY(bool shareActive READ fileActionActive NOTIFY changed)
    Q_PROPERTY(bool trimActive READ trimActive NOTIFY changed)
    Q_PROPERTY(bool generating READ generatingValue NOTIFY changed)
    Q_PROPERTY(QString generateMessage READ generateMessageValue NOTIFY changed)
    Q_PROPERTY(double generateProgress READ generateProgressValue NOTIFY changed)
    Q_PROPERTY(QString generateNotice READ generateNoticeValue NOTIFY changed)
    // The range dialog's video controls and the burn's progress dialog
    Q_PROPERTY(bool videoChosen READ videoChosen NOTIFY changed)
    Q_PROPERTY(QString videoText READ videoText NOTIFY changed)
    Q_PROPERTY(bool fromVideoEnabled READ ffmpegAvailable NOTIFY changed)
    Q_PROPERTY(QString fromVideoText READ fromVideoText NOTIFY changed)
    Q_PROPERTY(QString burnText READ burnText NOTIFY changed)
    Q_PROPERTY(QVariantMap videoChoices READ videoChoices NOTIFY changed)
    Q_PROPERTY(QVariantList videoFields READ videoFields CONSTANT)
    Q_PROPERTY(bool burning READ burningValue NOTIFY changed)
    Q_PROPERTY(double burnProgress READ burnProgressValue NOTIFY changed)
    Q_PROPERTY(QString burnMessage READ burnMessageValue NOTIFY changed)
    // The notice the views show once at the bottom of the window
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY noticeChanged)
    // Dialog texts
    Q_PROPERTY(QStringList powerModeLabels READ powerModeLabels CONSTANT)
    // The documents folder, for views that read the data folder themselves (the plot)
    Q_PROPERTY(QString documents READ documents CONSTANT)
    // Settings tab
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString buildText READ buildText CONSTANT)

  public:
    using MyHomePageState::MyHomePageState;

    // The range dialog's pickers, by the value they hold.
    enum Picker { YearPicker, MonthPicker, DayPicker, HourPicker, MinutePicker, SecondPicker };
    Q_ENUM(Picker)
    // The entries' labels: years 2025 to 2034, months 1 to 12, days 1 to 31 as plain numbers;
    // hours 00 to 23, minutes and seconds 00 to 59 with two digits.
    Q_INVOKABLE static QStringList pickerLabels(Picker picker);
    // The entry that holds `value`, or -1 when none does (a default year before 2025): the
    // picker then highlights no entry, and its keys and list move only among the entries.
    Q_INVOKABLE static int pickerIndex(Picker picker, int value);
    // The value of entry `index`.
    Q_INVOKABLE static int pickerValue(Picker picker, int index);
    // What the picker shows: its entry's label, or the bare number of a value not among them.
    Q_INVOKABLE static QString pickerText(Picker picker, int value);

    // Home tab conditions
    bool recording() const { return device.recording != 0; }
    bool liveOutput() const { return device.liveOutput != 0; }
    bool identified() const { return device.serialNumber > 0; }

    // One map per instrument: {"label", "selected", "tooltip"}; the tooltip is "serial-model"
    // once the instrument answered "info", "" before.
    QVariantList instrumentButtons() const;
    int instrumentColumns() const { return clientAddresses.size() == 1 ? 1 : 2; }
    QString getInfoText() const;
    bool clockWarning() const;
    // The instrument's measured clock offset and drift, below the information block.
    QString clockText() const;
    bool liveVisible() const { return liveOutput(); }
    QString readout() const { return device.readout; }
    bool recordingImageVisible() const { return recording() && !liveOutput(); }
    QString getCountDown(int slot) const;
    QString countDown0() const { return getCountDown(0); }
    QString countDown1() const { return getCountDown(1); }
    QString getStartStopTitle() const;
    bool startStopEnabled() const { return !downloadRunning(); }
    QString getReadTitle() const;
    bool readEnabled() const { return !recording(); }
    bool writeDepthVisible() const { return recording() && liveOutput() && device.model == 5; }
    bool hideRebootButton() const;
    bool consoleVisible() const { return !hideRebootButton(); }
    bool sendEnabled() const { return !recording(); }
    QString commandText() const { return commandInput; }

    // Files tab
    // One map per file: {"name", "detail", "selected"}.
    QVariantList fileCards() const;
    // One map per segment, newest first: {"line", "fraction"} with the bar's fill 0..1.
    QVariantList segmentRows() const;
    bool fileActionActive() const { return !selectedFile.isEmpty(); }
    bool trimActive() const {
        return !selectedFile.isEmpty() && !selectedFile.endsWith(QLatin1String(".ass"));
    }
    static double segmentFraction(qint64 duration);

    bool generatingValue() const { return generating; }
    QString generateMessageValue() const { return generateMessage; }
    double generateProgressValue() const { return generateProgress; }
    QString generateNoticeValue() const { return generateNotice; }

    // Range dialog, video
    bool videoChosen() const { return videoInfo.has_value(); }
    // The chosen video's description, or why the chosen file cannot serve.
    QString videoText() const;
    QString fromVideoText() const;
    QString burnText() const;
    QVariantMap videoChoices() const { return videoOptions; }
    // The value checkboxes: {"name", "label"} each, in the lines' order.
    static QVariantList videoFields();
    // The notes under the pickers for these values: what the pickers cannot show of the
    // video's start, an unreadable offset, a file over 100 MB, a missing Chinese font.
    Q_INVOKABLE QString rangeNote(const QVariantMap& values) const;
    bool burningValue() const { return burning; }
    double burnProgressValue() const { return burnProgress; }
    QString burnMessageValue() const { return burnMessage; }

    QString noticeText() const { return notice.text; }
    static QStringList powerModeLabels();
    QString documents() const;
    static QString versionText() { return QLatin1String(kVersionText); }
    static QString buildText() { return QLatin1String(kBuildText); }
};
