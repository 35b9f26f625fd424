import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import VeskTest
import Vesk

Item {
    id: host
    width: 480
    height: 860

    Component { id: homeComp; HomeTab { anchors.fill: parent; homeState: Page } }
    Component { id: filesComp; FilesTab { anchors.fill: parent; homeState: Page } }
    Component { id: mainComp; Main { homeState: Page } }

    TestCase {
        name: "Frame"
        when: windowShown

        function init() { Driver.reset() }

        function test_bottomNavigationSwitchesTheBody() {
            const win = createTemporaryObject(mainComp, null)
            verify(win)
            compare(win.title, "VeskProject")
            const body = findChild(win.contentItem, "tabBody")
            compare(win.footer.currentIndex, 1)
            verify(findChild(body.item, "logList"))  // home first
            waitForRendering(win.contentItem)
            mouseClick(findChild(win.footer, "nav_store_mall_directory"))
            Driver.flush()
            tryVerify(() => findChild(body.item, "fileList") !== null)
            compare(win.footer.currentIndex, 0)
            mouseClick(findChild(win.footer, "nav_settings"))
            Driver.flush()
            tryVerify(() => findChild(body.item, "retentionEntry") !== null)
            mouseClick(findChild(win.footer, "nav_home"))
            Driver.flush()
            tryVerify(() => findChild(body.item, "logList") !== null)
        }
    }

    TestCase {
        name: "HomeTab"
        when: windowShown

        function init() { Driver.reset() }

        function test_instrumentButtonsFollowSelection() {
            const tab = createTemporaryObject(homeComp, host)
            Driver.addInstrument(3, "127.0.0.1:4000", true)
            Driver.addInstrument(5, "127.0.0.1:4001", false)
            const first = findChild(tab, "instrument_0")
            const second = findChild(tab, "instrument_1")
            verify(first && second)
            compare(first.text, "127.0.0.1:4000")
            verify(Qt.colorEqual(first.Material.background, "#2e7d32"))
            verify(Qt.colorEqual(second.Material.background, "#616161"))
            compare(findChild(tab, "instrumentGrid").columns, 2)
        }

        function test_clockWarningColourAndCommandRow() {
            const tab = createTemporaryObject(homeComp, host)
            const info = findChild(tab, "infoBlock")
            verify(Qt.colorEqual(info.color, "yellow"))  // no instrument time yet
            verify(!findChild(tab, "commandRow").visible)
            Driver.setDevice(1234, 5, 0, 0, 2999)
            verify(Qt.colorEqual(info.color, "white"))
            verify(findChild(tab, "commandRow").visible)
            compare(findChild(tab, "readButton").text, "读取")
            Driver.setDevice(1234, 5, 0, 0, -3000)
            verify(Qt.colorEqual(info.color, "yellow"))
        }

        function test_downloadAndRecordingEnablement() {
            const tab = createTemporaryObject(homeComp, host)
            Driver.setDevice(1234, 5, 0, 0, 0)
            Driver.setCommand("get 10 -10")
            compare(findChild(tab, "readButton").text, "停止读取")
            verify(findChild(tab, "readButton").enabled)
            verify(!findChild(tab, "startStopButton").enabled)
            Driver.setCommand("")
            Driver.setDevice(1234, 5, 1, 1, 0)
            verify(!findChild(tab, "readButton").enabled)
            compare(findChild(tab, "startStopButton").text, "停止")
            verify(findChild(tab, "liveBox").visible)
            verify(findChild(tab, "writeDepthButton").visible)
            verify(!findChild(tab, "recordingImage").visible)
            Driver.setDevice(1234, 7, 1, 0, 0)
            verify(!findChild(tab, "writeDepthButton").visible)
            verify(findChild(tab, "recordingImage").visible)
        }

        function test_logNewestAtTheBottom() {
            const tab = createTemporaryObject(homeComp, host)
            Driver.log("older")
            Driver.log("newest")
            const list = findChild(tab, "logList")
            tryCompare(list, "count", 2)
            const newest = list.itemAtIndex(0)
            const older = list.itemAtIndex(1)
            verify(newest.y > older.y)
        }
    }

    TestCase {
        name: "FilesTab"
        when: windowShown

        function init() { Driver.reset() }

        function test_selectedFileCardAndActions() {
            const tab = createTemporaryObject(filesComp, host)
            Driver.addFile("1234-7.txt", 1024)
            Driver.addFile("sub_250310_103040.ass", 10)
            verify(!findChild(tab, "deleteCard").active)
            verify(!findChild(tab, "trimCard").active)
            Driver.selectFile("sub_250310_103040.ass", ["此文件内容不予以显示"], [0])
            verify(findChild(tab, "deleteCard").active)
            verify(findChild(tab, "shareCard").active)
            verify(!findChild(tab, "trimCard").active)
            Driver.selectFile("1234-7.txt", ["a", "b"], [18000000, 3600000])
            verify(findChild(tab, "trimCard").active)
            const list = findChild(tab, "segmentList")
            tryCompare(list, "count", 2)
            const bar = findChild(list.itemAtIndex(0), "segmentBar")
            fuzzyCompare(bar.width, bar.parent.width * 0.5, 0.01)
        }
    }
}
