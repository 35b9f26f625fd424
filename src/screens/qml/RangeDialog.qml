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
    modal: true
    focus: true
    title: "选择时间区段"
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    component Picker: ComboBox {
        id: picker
        property string key
        property int kind
        objectName: "picker_" + key
        Layout.fillWidth: true
        Layout.preferredWidth: 1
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

    // The dialog's one child fills it (not its contentItem: an id there cannot be deferred).
    ColumnLayout {
        anchors.fill: parent
        RowLayout {
            Picker { id: firstPicker; key: "year1"; kind: HomePage.YearPicker }
            Picker { key: "month1"; kind: HomePage.MonthPicker }
            Picker { key: "day1"; kind: HomePage.DayPicker }
        }
        RowLayout {
            Picker { key: "hour1"; kind: HomePage.HourPicker }
            Picker { key: "minute1"; kind: HomePage.MinutePicker }
            Picker { key: "second1"; kind: HomePage.SecondPicker }
        }
        RowLayout {
            // With a video the end follows from its length.
            Picker { key: "year2"; kind: HomePage.YearPicker; enabled: !dialog.homeState.videoChosen }
            Picker { key: "month2"; kind: HomePage.MonthPicker; enabled: !dialog.homeState.videoChosen }
            Picker { key: "day2"; kind: HomePage.DayPicker; enabled: !dialog.homeState.videoChosen }
        }
        RowLayout {
            Picker { key: "hour2"; kind: HomePage.HourPicker; enabled: !dialog.homeState.videoChosen }
            Picker { key: "minute2"; kind: HomePage.MinutePicker; enabled: !dialog.homeState.videoChosen }
            Picker { key: "second2"; kind: HomePage.SecondPicker; enabled: !dialog.homeState.videoChosen }
        }
        CheckBox {
            objectName: "computerClock"
            text: "按电脑时钟校正"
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
                text: "不用视频"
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
                    text: "查看视频"
                    flat: true
                    Accessible.name: "查看视频 " + clipRow.modelData
                    onClicked: dialog.homeState.openVideoView(clipRow.index, dialog.values)
                }
            }
        }
        GridLayout {
            objectName: "videoOptions"
            visible: dialog.homeState.videoChosen
            Layout.fillWidth: true
            columns: 4
            Label { text: "时差（秒）" }
            TextField {
                objectName: "videoOffset"
                Layout.fillWidth: true
                text: dialog.homeState.videoOffset
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onTextEdited: dialog.homeState.setVideoOption("offset", text)
            }
            Label { text: "字号" }
            TextField {
                objectName: "videoFontSize"
                Layout.fillWidth: true
                placeholderText: "自动"
                text: dialog.homeState.videoFontSize
                inputMethodHints: Qt.ImhDigitsOnly
                onTextEdited: dialog.homeState.setVideoOption("fontSize", text)
            }
            Label { text: "标签" }
            ComboBox {
                objectName: "videoLabels"
                Layout.fillWidth: true
                model: ["中文", "English"]
                currentIndex: dialog.homeState.videoEnglishLabels ? 1 : 0
                onActivated: (i) => dialog.homeState.setVideoOption("labels", i === 1 ? "en" : "zh")
            }
            Label { text: "位置" }
            ComboBox {
                objectName: "videoPosition"
                Layout.fillWidth: true
                model: ["底部", "顶部"]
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
                text: "隐藏无数据的值"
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

    FileDialog {
        id: videoFileDialog
        objectName: "videoFileDialog"
        title: "选择视频"
        // Several clips of one camera at once: each gets its subtitles beside it.
        fileMode: FileDialog.OpenFiles
        nameFilters: ["视频 (*.mp4 *.mov *.mkv *.avi *.m4v *.webm *.MP4 *.MOV)", "所有文件 (*)"]
        onAccepted: dialog.values = dialog.homeState.chooseVideos(selectedFiles, dialog.values)
    }

    Dialog {
        id: overwriteDialog
        objectName: "overwriteDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: "覆盖已有文件？"
        Label { text: "视频旁已有同名的字幕或烧录文件，继续将覆盖它们。" ; wrapMode: Text.Wrap }
        standardButtons: Dialog.Cancel | Dialog.Ok
        onAccepted: {
            dialog.accepted = dialog.pending
            dialog.pending = null
            dialog.close()
        }
        onRejected: dialog.pending = null
    }

    footer: DialogButtonBox {
        Button {
            objectName: "rangeCancel"
            text: "CANCEL"
            flat: true
            onClicked: dialog.reject()
        }
        Button {
            objectName: "rangeOk"
            text: "OK"
            highlighted: true
            onClicked: dialog.confirm()
        }
    }
}
