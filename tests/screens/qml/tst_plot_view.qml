import QtQuick
import QtQuick.Controls
import QtTest
import VeskTest
import Vesk

// The plot view opened from the files tab over tests/screens/data/documents: 55-3.txt has
// segment 1 (gamma 5 and 65535) and segment 2 (gamma 7 to 60000 in twelve samples); 56-3.txt
// has one segment of twelve seconds, gamma 1 to 120 rising.
Item {
    id: host
    width: 480
    height: 860

    Component { id: filesComp; FilesTab { anchors.fill: parent; homeState: Page } }

    TestCase {
        name: "PlotView"
        when: windowShown

        function init() { Driver.reset() }

        function openFromRow(row, file) {
            const name = file || "55-3.txt"
            const tab = createTemporaryObject(filesComp, host)
            Driver.addFile(name, 100)
            const rows = name === "55-3.txt" ? ["second", "first"] : ["only"]
            Driver.selectFile(name, rows, [1000, 200].slice(0, rows.length))
            const list = findChild(tab, "segmentList")
            tryCompare(list, "count", rows.length)
            waitForRendering(tab)
            mouseClick(list.itemAtIndex(row))
            const view = findChild(tab, "plotView")
            verify(view)
            tryVerify(() => view.opened && view.plot.ready, 5000)
            return view
        }

        function test_newestRowOpensTheNewestSegment() {
            const view = openFromRow(0)
            compare(findChild(view.contentItem, "plotTitle").text, "55-3.txt  #2")
            const chart = findChild(view.contentItem, "chart_0")
            verify(chart)
            compare(chart.label, "伽玛")
            tryVerify(() => chart.shownColumns > 0)
            compare(chart.shownMinimum, 7)
            compare(chart.shownMaximum, 60000)
            verify(!findChild(view.contentItem, "chart_1"))
            const exportButton = findChild(view.contentItem, "exportButton")
            compare(exportButton.text, "导出")
            verify(exportButton.enabled)

            // Zoomed in at the right edge (to the narrowest span, one second): the first two
            // samples, 100 and 7, are left of the view.
            view.plot.zoom(0.25, 1)
            tryCompare(chart, "shownMinimum", 50)
            compare(chart.shownMaximum, 60000)

            const area = findChild(view.contentItem, "plotArea")
            mouseMove(area, 10, area.height / 2)
            mouseMove(area, 1, area.height / 2)
            tryCompare(findChild(view.contentItem, "readout"), "text", "09:00:00.200  伽玛 200")
            view.close()
        }

        // The keys of the buttons: + and − zoom, arrows pan, Home shows it all, Escape closes.
        function test_keys() {
            const view = openFromRow(0, "56-3.txt")
            // What the chart shows: its samples' range, which a zoom or a pan changes.
            const chart = findChild(view.contentItem, "chart_0")
            tryVerify(() => chart.shownColumns > 0)
            const shown = () => chart.shownMinimum + ".." + chart.shownMaximum
            const whole = shown()
            keyClick(Qt.Key_Plus)
            tryVerify(() => shown() !== whole)
            const zoomed = shown()
            keyClick(Qt.Key_Right)
            tryVerify(() => shown() !== zoomed)
            keyClick(Qt.Key_Left)
            tryCompare(chart, "shownMinimum", Number(zoomed.split("..")[0]))
            keyClick(Qt.Key_Minus)
            tryVerify(() => shown() === whole)
            keyClick(Qt.Key_Plus)
            keyClick(Qt.Key_Plus)
            tryVerify(() => shown() !== zoomed && shown() !== whole)
            keyClick(Qt.Key_Home)
            tryVerify(() => shown() === whole)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !view.visible)
        }

        function test_olderRowOpensSegmentOne() {
            const view = openFromRow(1)
            compare(findChild(view.contentItem, "plotTitle").text, "55-3.txt  #1")
            const chart = findChild(view.contentItem, "chart_0")
            tryVerify(() => chart.shownColumns > 0)
            compare(chart.shownMinimum, 5)
            compare(chart.shownMaximum, 65535)
            // "按电脑时钟校正" reloads the segment on the computer's clock; this file has no clock
            // log, and the plot says so.
            const computerClock = findChild(view.contentItem, "plotComputerClock")
            compare(computerClock.text, "按电脑时钟校正")
            mouseClick(computerClock)
            verify(view.plot.computerClock)
            tryCompare(findChild(view.contentItem, "plotMessage"), "text", "此文件没有时钟记录，无法按电脑时钟校正")
            mouseClick(computerClock)
            tryVerify(() => view.plot.ready, 5000)
            view.close()
            // Closed, the view lets go of the segment.
            tryVerify(() => !view.plot.ready && view.plot.title === "")
        }
    }
}
