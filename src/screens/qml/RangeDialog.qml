pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import Vesk
import QtQuick.Layouts

// Asks for the start and end of a subtitle range with twelve pickers. Holds its own copy of
// the values; the page only sees them when OK is accepted.
Dialog {
    id: dialog
    objectName: "rangeDialog"
    required property HomeState homeState
    property var values: ({})
    // The accepted values, handed on once the dialog has faded out, so the progress dialog
    // never opens over it.
    property var accepted: null
    signal chosen(var values)
    // The run would overwrite files beside the video: asked here first.
    property var pending: null
    // The notes under the pickers, read again when the values or the video's choices change.
    property string note: ""
    function readNote() {
        note = homeState.rangeNote(values)
    }
    onValuesChanged: readNote()
    Connections {
        target: dialog.homeState
        function onVideoChanged() { dialog.readNote() }
    }

    function openWithDefaults() {
        homeState.clearVideo()
        values = homeState.rangeDefaults()
        accepted = null
        open()
    }
    function setValue(key, v) {
        let copy = Object.assign({}, values)
        copy[key] = v
        values = homeState.videoPickerValues(copy)
    }
    // OK and Enter: an end not after the start does nothing; a range too long keeps the dialog
    // open with its values (the page says why).
    function confirm() {
        const check = homeState.checkRange(values)
        if (check === HomePage.RangeOverwrite) {
            pending = values
            overwriteDialog.open()
            return
        }
        if (check !== HomePage.RangeAccepted)
            return
        accepted = values
        close()
    }
    onClosed: {
        if (accepted === null)
            return
        const v = accepted
        accepted = null
        chosen(v)
    }
    onOpened: firstPicker.forceActiveFocus()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent.width - 16, homeState.videoChosen ? 560 : 460)
    height: Math.min(implicitHeight, parent.height - 16)
    modal: true
    focus: true
    title: qsTr("选择时间区段")
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    component Picker: ComboBox {
        id: picker
        property string key
        property int kind
        objectName: "picker_" + key
        // Its row and column, as a screen reader says it ("开始 年").
        property string name
        Accessible.name: name
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        // Never narrower than its widest entry: a year cut to "202" under the arrow reads wrong.
        implicitContentWidthPolicy: ComboBox.WidestText
        Layout.minimumWidth: implicitContentWidth + leftPadding + rightPadding
        model: dialog.homeState.pickerLabels(kind)
        readonly property int value: dialog.values[key] === undefined ? dialog.homeState.pickerValue(kind, 0)
                                                                       : dialog.values[key]
        currentIndex: dialog.homeState.pickerIndex(kind, value)
        displayText: dialog.homeState.pickerText(kind, value)
        onActivated: (i) => dialog.setValue(key, dialog.homeState.pickerValue(kind, i))
        // Enter on a closed picker confirms the dialog; on an open one it picks the entry.
        Keys.onReturnPressed: (event) => dialog.enterKey(event, picker)
        Keys.onEnterPressed: (event) => dialog.enterKey(event, picker)
    }
    function enterKey(event, picker) {
        event.accepted = !picker.popup.visible
        if (event.accepted)
            confirm()
    }

    // The dialog's one child fills it (not its contentItem: an id there cannot be deferred). It
    // scrolls when the window is too short for the dialog (a video's options below the pickers).
    Flickable {
        id: scroll
        objectName: "dialogScroll"
        anchors.fill: parent
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            id: scrollBar
            policy: scroll.contentHeight > scroll.height + 0.5 ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        ColumnLayout {
            id: column
            // Clear of the scroll bar, which would cover the pickers' arrows.
            width: scroll.width - (scrollBar.policy === ScrollBar.AlwaysOn ? scrollBar.width : 0)
            // Enter anywhere in the dialog confirms it, as OK does (a picker's open list takes
            // it first).
            Keys.onReturnPressed: dialog.confirm()
            Keys.onEnterPressed: dialog.confirm()
            // Each row of pickers has its name on the left and each column its own above it.
            GridLayout {
                Layout.fillWidth: true
                columns: 4
                columnSpacing: 8
                rowSpacing: 0
                Item { implicitWidth: 1; implicitHeight: 1 }
                Label { text: qsTr("年"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("月"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("日"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("开始日期") }
                Picker {
                    id: firstPicker
                    key: "year1"
                    kind: HomePage.YearPicker
                    name: qsTr("开始") + " " + qsTr("年")
                }
                Picker { key: "month1"; kind: HomePage.MonthPicker; name: qsTr("开始") + " " + qsTr("月") }
                Picker { key: "day1"; kind: HomePage.DayPicker; name: qsTr("开始") + " " + qsTr("日") }
                Item { implicitWidth: 1; implicitHeight: 1 }
                Label { text: qsTr("时"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("分"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("秒"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("开始时间") }
                Picker { key: "hour1"; kind: HomePage.HourPicker; name: qsTr("开始") + " " + qsTr("时") }
                Picker { key: "minute1"; kind: HomePage.MinutePicker; name: qsTr("开始") + " " + qsTr("分") }
                Picker { key: "second1"; kind: HomePage.SecondPicker; name: qsTr("开始") + " " + qsTr("秒") }
                Item { implicitWidth: 1; implicitHeight: 1 }
                Label { text: qsTr("年"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("月"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("日"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("结束日期") }
                Picker {
                    key: "year2"
                    kind: HomePage.YearPicker
                    name: qsTr("结束") + " " + qsTr("年")
                    enabled: !dialog.homeState.videoChosen
                }
                Picker {
                    key: "month2"
                    kind: HomePage.MonthPicker
                    name: qsTr("结束") + " " + qsTr("月")
                    enabled: !dialog.homeState.videoChosen
                }
                Picker {
                    key: "day2"
                    kind: HomePage.DayPicker
                    name: qsTr("结束") + " " + qsTr("日")
                    enabled: !dialog.homeState.videoChosen
                }
                Item { implicitWidth: 1; implicitHeight: 1 }
                Label { text: qsTr("时"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("分"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("秒"); font.pixelSize: 12; color: Theme.secondaryText }
                Label { text: qsTr("结束时间") }
                Picker {
                    key: "hour2"
                    kind: HomePage.HourPicker
                    name: qsTr("结束") + " " + qsTr("时")
                    enabled: !dialog.homeState.videoChosen
                }
                Picker {
                    key: "minute2"
                    kind: HomePage.MinutePicker
                    name: qsTr("结束") + " " + qsTr("分")
                    enabled: !dialog.homeState.videoChosen
                }
                Picker {
                    key: "second2"
                    kind: HomePage.SecondPicker
                    name: qsTr("结束") + " " + qsTr("秒")
                    enabled: !dialog.homeState.videoChosen
                }
            }
            CheckBox {
                objectName: "computerClock"
                text: qsTr("按电脑时钟校正")
                checked: dialog.values.computerClock ?? false
                onToggled: dialog.setValue("computerClock", checked)
            }
            RowLayout {
                Button {
                    objectName: "fromVideo"
                    text: dialog.homeState.fromVideoText
                    enabled: dialog.homeState.fromVideoEnabled
                    flat: true
                    onClicked: videoFileDialog.open()
                }
                Button {
                    objectName: "clearVideo"
                    text: qsTr("不用视频")
                    flat: true
                    visible: dialog.homeState.videoChosen
                    onClicked: {
                        dialog.homeState.clearVideo()
                        dialog.values = dialog.homeState.rangeDefaults()
                    }
                }
            }
            Label {
                objectName: "videoText"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialog.homeState.videoText
                wrapMode: Text.Wrap
            }
            // Each clip with the offset it gets, and the way into the video view to line it up.
            Repeater {
                model: dialog.homeState.videoClipLines
                RowLayout {
                    id: clipRow
                    required property string modelData
                    required property int index
                    Layout.fillWidth: true
                    Label {
                        Layout.fillWidth: true
                        text: clipRow.modelData
                        elide: Text.ElideMiddle
                    }
                    Button {
                        objectName: "viewClip_" + clipRow.index
                        text: qsTr("查看视频")
                        flat: true
                        Accessible.name: qsTr("查看视频") + " " + clipRow.modelData
                        onClicked: dialog.homeState.openVideoView(clipRow.index, dialog.values)
                    }
                }
            }
            GridLayout {
                objectName: "videoOptions"
                visible: dialog.homeState.videoChosen
                Layout.fillWidth: true
                columns: 4
                Label { text: qsTr("时差（秒）") }
                TextField {
                    objectName: "videoOffset"
                    Accessible.name: qsTr("时差（秒）")
                    Layout.fillWidth: true
                    text: dialog.homeState.videoOffset
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    onTextEdited: dialog.homeState.setVideoOption("offset", text)
                }
                Label { text: qsTr("字号") }
                TextField {
                    objectName: "videoFontSize"
                    Accessible.name: qsTr("字号")
                    Layout.fillWidth: true
                    placeholderText: qsTr("自动")
                    text: dialog.homeState.videoFontSize
                    inputMethodHints: Qt.ImhDigitsOnly
                    onTextEdited: dialog.homeState.setVideoOption("fontSize", text)
                }
                Label { text: qsTr("标签") }
                ComboBox {
                    objectName: "videoLabels"
                    Accessible.name: qsTr("标签")
                    Layout.fillWidth: true
                    model: ["中文", "English"]
                    currentIndex: dialog.homeState.videoEnglishLabels ? 1 : 0
                    onActivated: (i) => dialog.homeState.setVideoOption("labels", i === 1 ? "en" : "zh")
                }
                Label { text: qsTr("位置") }
                ComboBox {
                    objectName: "videoPosition"
                    Accessible.name: qsTr("位置")
                    Layout.fillWidth: true
                    model: [qsTr("底部"), qsTr("顶部")]
                    currentIndex: dialog.homeState.videoAtTop ? 1 : 0
                    onActivated: (i) => dialog.homeState.setVideoOption("position", i === 1 ? "top" : "bottom")
                }
                Flow {
                    Layout.columnSpan: 4
                    Layout.fillWidth: true
                    Repeater {
                        model: dialog.homeState.videoFields
                        CheckBox {
                            required property var modelData
                            objectName: "videoField_" + modelData.name
                            text: modelData.label
                            checked: dialog.homeState.videoFieldNames.indexOf(modelData.name) >= 0
                            onToggled: {
                                let names = dialog.homeState.videoFieldNames.filter(n => n !== modelData.name)
                                if (checked)
                                    names.push(modelData.name)
                                dialog.homeState.setVideoOption("fields", names)
                            }
                        }
                    }
                }
                CheckBox {
                    objectName: "videoHideAbsent"
                    Layout.columnSpan: 2
                    text: qsTr("隐藏无数据的值")
                    checked: dialog.homeState.videoHideAbsent
                    onToggled: dialog.homeState.setVideoOption("hideAbsent", checked)
                }
                CheckBox {
                    objectName: "videoBurn"
                    Layout.columnSpan: 2
                    text: dialog.homeState.burnText
                    enabled: dialog.homeState.fromVideoEnabled
                    checked: dialog.homeState.videoBurn
                    onToggled: dialog.homeState.setVideoOption("burn", checked)
                }
                CheckBox {
                    objectName: "videoMux"
                    Layout.columnSpan: 2
                    text: dialog.homeState.muxText
                    enabled: dialog.homeState.fromVideoEnabled
                    checked: dialog.homeState.videoMux
                    Accessible.name: text
                    onToggled: dialog.homeState.setVideoOption("mux", checked)
                }
            }
            Label {
                objectName: "rangeNote"
                Layout.fillWidth: true
                visible: text !== ""
                text: dialog.note
                color: Material.color(Material.Amber)
                wrapMode: Text.Wrap
            }
        }
    }

    FileDialog {
        id: videoFileDialog
        objectName: "videoFileDialog"
        title: qsTr("选择视频")
        // Several clips of one camera at once: each gets its subtitles beside it.
        fileMode: FileDialog.OpenFiles
        nameFilters: [qsTr("视频") + " (*.mp4 *.mov *.mkv *.avi *.m4v *.webm *.MP4 *.MOV)", qsTr("所有文件") + " (*)"]
        onAccepted: dialog.values = dialog.homeState.chooseVideos(selectedFiles, dialog.values)
    }

    Dialog {
        id: overwriteDialog
        objectName: "overwriteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        title: qsTr("覆盖已有文件？")
        // Its width, and its text's, from the window's alone: a wrapped text sized by the dialog
        // it sizes loops.
        width: Math.min((parent ? parent.width : 480) - 32, 440)
        onOpened: overwriteText.forceActiveFocus()
        Label {
            id: overwriteText
            // Enter goes on, Escape (the dialog's own) goes back.
            focus: true
            Keys.onReturnPressed: overwriteDialog.accept()
            Keys.onEnterPressed: overwriteDialog.accept()
            width: Math.min((overwriteDialog.parent ? overwriteDialog.parent.width : 480) - 32, 440) - 48
            text: qsTr("视频旁已有同名的字幕或烧录文件，继续将覆盖它们。")
            wrapMode: Text.Wrap
        }
        footer: DialogButtonBox {
            Button {
                objectName: "overwriteCancel"
                text: qsTr("CANCEL")
                flat: true
                onClicked: overwriteDialog.reject()
            }
            Button {
                objectName: "overwriteOk"
                text: qsTr("OK")
                highlighted: true
                onClicked: overwriteDialog.accept()
            }
        }
        onAccepted: {
            dialog.accepted = dialog.pending
            dialog.pending = null
            dialog.close()
        }
        onRejected: {
            dialog.pending = null
            firstPicker.forceActiveFocus()
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "rangeCancel"
            text: qsTr("CANCEL")
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "rangeOk"
            text: qsTr("OK")
            highlighted: true
            onClicked: dialog.confirm()
        }
    }
}
