/*
 * Derives display values from the inherited page state and adds no data of its own. QML reads them
 * as properties; those that can vary name the inherited changed signal, so a change of state
 * reaches the views only once that signal is emitted, while the CONSTANT ones promise a value that
 * stays the same. The conditions build on each other: recording(), liveOutput() and identified()
 * test single device fields, and the visibility and enablement getters combine them with the
 * download and selection state.
 */
#pragma once

#include "shell/home_state.h"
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
    // Dialog texts
    Q_PROPERTY(QStringList powerModeLabels READ powerModeLabels CONSTANT)
    // The documents folder, for views that read the data folder themselves (the plot)
    Q_PROPERTY(QString documents READ documents CONSTANT)
    // Settings tab
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString buildText READ buildText CONSTANT)

public:
    using MyHomePageState::MyHomePageState;

    // Home tab conditions
    bool recording() const { return device.recording != 0; }
    bool liveOutput() const { return device.liveOutput != 0; }
    // Also read directly as commandRowVisible, so the command row stays hidden until a serial
    // number above zero is known.
    bool identified() const { return device.serialNumber > 0; }

    // One map per button, with the keys "label" and "selected".
    QVariantList instrumentButtons() const;
    // A single address gets the full width; two or more, and also none, give two columns.
    int instrumentColumns() const { return clientAddresses.size() == 1 ? 1 : 2; }
    QString getInfoText() const;
    bool clockWarning() const;
    bool liveVisible() const { return liveOutput(); }
    QString readout() const { return device.readout; }
    // Live output takes precedence: while recording with it on, the readout is visible and the
    // image is not.
    bool recordingImageVisible() const { return recording() && !liveOutput(); }
    QString getCountDown(int slot) const;
    // A property getter takes no argument, so each of these two fixes one slot for QML.
    QString countDown0() const { return getCountDown(0); }
    QString countDown1() const { return getCountDown(1); }
    QString getStartStopTitle() const;
    // Recording does not disable this button; a running download does.
    bool startStopEnabled() const { return !downloadRunning(); }
    QString getReadTitle() const;
    // Stays enabled during a download, unlike the start/stop button; recording is what turns it
    // off.
    bool readEnabled() const { return !recording(); }
    // All three conditions must hold: model 5 recording without live output still hides the
    // control.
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
    // One condition behind two properties, deleteActive and shareActive.
    bool fileActionActive() const { return !selectedFile.isEmpty(); }
    // Subtitle files can be deleted and shared but not trimmed, so a selected "a.ass" leaves this
    // false while fileActionActive() is true.
    bool trimActive() const { return !selectedFile.isEmpty() && !selectedFile.endsWith(QLatin1String(".ass")); }
    static double segmentFraction(qint64 duration);

    // The suffix keeps these getters apart from the inherited fields; a method called generating
    // would hide the field it returns.
    bool generatingValue() const { return generating; }
    QString generateMessageValue() const { return generateMessage; }
    double generateProgressValue() const { return generateProgress; }
    QString generateNoticeValue() const { return generateNotice; }

    static QStringList powerModeLabels();
    QString documents() const;
    // Each byte is taken as one Latin-1 character, so the version and build constants must not
    // hold UTF-8 text beyond ASCII.
    static QString versionText() { return QLatin1String(kVersionText); }
    static QString buildText() { return QLatin1String(kBuildText); }
};
