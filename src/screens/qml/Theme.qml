pragma Singleton
import QtQuick

// The colours that carry meaning, in one place: green for selected or active, grey for not
// selected or inactive, yellow for the clock warning, the live readout and the selected file's
// name, purple for the always-active subtitle card. Everything else comes from the Material
// dark theme of qtquickcontrols2.conf.
QtObject {
    readonly property color active: "#2e7d32"
    readonly property color inactive: "#616161"
    readonly property color fileCard: "#616161"
    readonly property color warning: "yellow"
    // The dot of an instrument that records.
    readonly property color recording: "#ff5252"
    readonly property color subtitleCard: "#9c27b0"
    readonly property color command: "#6d4c41"
    readonly property color text: "white"
    readonly property color secondaryText: "#bdbdbd"
    readonly property color icon: "#9e9e9e"
    readonly property color divider: "#424242"
    readonly property color outline: "#9e9e9e"
    readonly property color logRow: "#212121"
    readonly property color logBorder: "#303030"
    readonly property color segmentBar: "#448aff"
    readonly property color toast: "#323232"
}
