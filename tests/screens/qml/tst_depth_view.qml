import QtQuick
import QtQuick.Controls
import QtTest
import VeskTest
import Vesk

// The plot view's depth mode over tests/screens/data/documents: 56-5.txt is a cast of 180 s
// (30 s at 1 m, down at 0.5 m/s to 21 m, 40 s there, up at 0.5 m/s, 30 s at 1 m; speed 100 + s),
// 57-7.txt records the same seconds (heading s, pitch 5, roll -s/10).
Item {
    id: host
    width: 640
    height: 860

    Component { id: filesComp; FilesTab { anchors.fill: parent; homeState: Page } }

    TestCase {
        name: "DepthView"
        when: windowShown

        function init() { Driver.reset() }

        function openSegment(name) {
            const tab = createTemporaryObject(filesComp, host)
            Driver.addFile(name, 100)
            Driver.selectFile(name, ["only"], [1000])
            const list = findChild(tab, "segmentList")
            tryCompare(list, "count", 1)
            waitForRendering(tab)
            mouseClick(list.itemAtIndex(0))
            const view = findChild(tab, "plotView")
            tryVerify(() => view.opened && view.plot.ready && !view.profile.loading, 5000)
            return view
        }

        function tracks(view) {
            const out = []
            for (let i = 0; ; ++i) {
                const t = findChild(view.contentItem, "track_" + i)
                if (!t)
                    return out
                out.push(t)
            }
        }

        // Every track shows the same depths over the same rows: one depth axis.
        function verifyAligned(view, list) {
            const top = list[0].mapToItem(null, 0, 0).y
            for (const t of list) {
                compare(t.shownTop, view.profile.viewTop)
                compare(t.shownBottom, view.profile.viewBottom)
                compare(t.mapToItem(null, 0, 0).y, top)
                compare(t.height, list[0].height)
            }
        }

        function cleanup() { Language.setCode("zh") }

        function test_timeModeColoursThePassesAndSaysTheStatistics_data() {
            return [
                {tag: "zh", lang: "zh", depthTitle: "按深度", down: "下行",
                 stats: "深度 180 个读数，最小 1.000，最大 21.000，平均 9.8889；速度 180 个读数，最小 100，最大 279，平均 189.5"},
                {tag: "en", lang: "en", depthTitle: "By depth", down: "Down",
                 stats: "Depth 180 readings, min 1.000, max 21.000, mean 9.8889; Speed 180 readings, min 100, max 279, mean 189.5"},
            ]
        }

        function test_timeModeColoursThePassesAndSaysTheStatistics(data) {
            verify(Language.setCode(data.lang))
            const view = openSegment("56-5.txt")
            const band = findChild(view.contentItem, "passBand")
            tryCompare(band, "shownPasses", 5)
            verify(band.visible)
            compare(findChild(view.contentItem, "plotStats").text, data.stats)
            compare(view.profile.downLabel, data.down)
            const depthButton = findChild(view.contentItem, "modeDepth")
            compare(depthButton.text, data.depthTitle)
            verify(depthButton.enabled)
            compare(view.profile.trackLabels.length, 0) // read only for the depth mode
            view.close()
        }

        function test_depthModeTracksZoomAndReadout() {
            const view = openSegment("56-5.txt")
            mouseClick(findChild(view.contentItem, "modeDepth"))
            verify(view.depthMode)
            verify(findChild(view.contentItem, "depthView").visible)
            // The tracks are read when the mode is chosen.
            tryVerify(() => view.profile.ready, 5000)
            const list = tracks(view)
            compare(list.length, 4)
            compare(list.map(t => t.label), ["速度", "方位", "俯仰", "横滚"])
            tryVerify(() => list[0].shownRows > 0)
            // The whole cast, 1 m to 21 m with a margin, deeper lower.
            verify(view.profile.viewTop < 1 && view.profile.viewTop > 0.5)
            verify(view.profile.viewBottom > 21 && view.profile.viewBottom < 21.5)
            verifyAligned(view, list)
            compare(list[1].shownLowest, 0)
            compare(list[1].shownHighest, 179)

            // The wheel over the tracks zooms all of them about the pointer's depth.
            const area = findChild(view.contentItem, "depthArea")
            const spanBefore = view.profile.viewBottom - view.profile.viewTop
            const y = view.profile.yOfDepth(11, area.height)
            mouseWheel(area, area.width / 2, y, 0, 120)
            fuzzyCompare(view.profile.viewBottom - view.profile.viewTop, spanBefore * 0.8, 1e-9)
            fuzzyCompare(view.profile.yOfDepth(11, area.height), y, 1e-6)
            verifyAligned(view, list)

            // The readout at 11 m: the samples there, second 50 on the way down and 130 up.
            mouseMove(area, area.width / 3, 10)
            mouseMove(area, area.width / 2, view.profile.yOfDepth(11, area.height))
            const readout = findChild(view.contentItem, "readout")
            tryVerify(() => readout.text.startsWith("深度 11.0"), 5000, readout.text)
            verify(readout.text.indexOf("下行：速度 150  方位 50.00  俯仰 5.00  横滚 -5.00") > 0, readout.text)
            verify(readout.text.indexOf("上行：速度 230  方位 130.00  俯仰 5.00  横滚 -13.00") > 0, readout.text)

            // A drag pans every track; the depth under the pointer keeps its readout.
            const topBefore = view.profile.viewTop
            mousePress(area, area.width / 2, area.height / 2)
            mouseMove(area, area.width / 2, area.height / 2 - 40)
            mouseRelease(area, area.width / 2, area.height / 2 - 40)
            verify(view.profile.viewTop > topBefore)
            verifyAligned(view, list)

            // Back to time: the charts again, the readout theirs.
            mouseClick(findChild(view.contentItem, "modeTime"))
            verify(!view.depthMode)
            verify(!findChild(view.contentItem, "depthView").visible)
            view.close()
        }

        function test_otherModelsHaveNoDepthMode() {
            const view = openSegment("57-7.txt")
            verify(!findChild(view.contentItem, "modeDepth").enabled)
            compare(findChild(view.contentItem, "passBand").shownPasses, 0)
            view.close()
        }
    }
}
