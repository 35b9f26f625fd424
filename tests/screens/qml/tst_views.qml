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
            // Home first, made with the window: its first frame shows it.
            verify(findChild(body.item, "logList") !== null)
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

        // The first window keeps its narrow column and fits the screen's free area, title and
        // all, so the navigation bar is on screen (the test's screen is shorter than 860).
        function test_firstWindowFitsTheScreen() {
            const win = createTemporaryObject(mainComp, null)
            verify(win)
            compare(win.width, 480)
            verify(Screen.desktopAvailableHeight > 0)
            verify(win.height + win.titleMargin <= Screen.desktopAvailableHeight,
                   win.height + " in " + Screen.desktopAvailableHeight)
            verify(win.height >= Math.min(860, Screen.desktopAvailableHeight - 100))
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
            tryVerify(() => findChild(tab, "instrument_1") !== null)
            const first = findChild(tab, "instrument_0")
            const second = findChild(tab, "instrument_1")
            verify(first && second)
            compare(first.text, "127.0.0.1:4000")
            verify(Qt.colorEqual(first.Material.background, "#2e7d32"))
            verify(Qt.colorEqual(second.Material.background, "#616161"))
            compare(findChild(tab, "instrumentGrid").columns, 2)
        }

        // Buttons exist for the rows in sight only: a crowd of connections scrolls in the grid.
        function test_instrumentSecondLineAndMark() {
            const tab = createTemporaryObject(homeComp, host)
            Driver.addInstrument(3, "127.0.0.1:4000", true)
            Driver.addInstrument(5, "127.0.0.1:4001", false)
            Driver.setDevice(501, 5, 1, 0, 0)
            tryVerify(() => findChild(tab, "instrument_1") !== null)
            const first = findChild(tab, "instrument_0")
            compare(first.text, "127.0.0.1:4000")  // the label stays the address
            compare(findChild(first, "instrumentDetail").text, "501-5")
            const mark = findChild(first, "instrumentMark")
            verify(mark.visible)
            verify(Qt.colorEqual(mark.color, "#ff5252"))
            compare(first.Accessible.name, "127.0.0.1:4000 501-5")
            // Not identified yet: no second line, no mark.
            const second = findChild(tab, "instrument_1")
            compare(findChild(second, "instrumentDetail").text, "")
            verify(!findChild(second, "instrumentMark").visible)
            compare(second.Accessible.name, "127.0.0.1:4001")
            verify(findChild(tab, "readAllRow").visible)
            compare(findChild(tab, "readAllButton").text, "读取全部")
            compare(findChild(tab, "readAllProgress").text, "")
            // Two rows fit: no bar over the right-hand buttons, not even while the grid changes.
            verify(!findChild(tab, "instrumentScrollBar").visible)
        }

        function test_manyInstrumentsScrollInsideTheGrid() {
            const tab = createTemporaryObject(homeComp, host)
            for (let i = 0; i < 60; ++i)
                Driver.addInstrument(100 + i, "127.0.0.1:" + (5000 + i), i === 0)
            const grid = findChild(tab, "instrumentGrid")
            tryCompare(grid, "count", 60)
            waitForRendering(tab)
            compare(grid.height, grid.rowsShown * grid.cellHeight)
            verify(findChild(tab, "instrumentScrollBar").visible)
            verify(findChild(tab, "instrument_0"))
            verify(!findChild(tab, "instrument_59"))
            grid.positionViewAtIndex(59, GridView.Contain)
            waitForRendering(tab)
            const last = findChild(tab, "instrument_59")
            verify(last)
            compare(last.text, "127.0.0.1:5059")
            mouseClick(last)
            Driver.flush()
            // The first one, selected before, is not any more.
            grid.positionViewAtBeginning()
            tryVerify(() => {
                const b = findChild(tab, "instrument_0")
                return b !== null && Qt.colorEqual(b.Material.background, "#616161")
            })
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

        function test_clockLineBelowTheInformationBlock() {
            const tab = createTemporaryObject(homeComp, host)
            const line = findChild(tab, "clockLine")
            const info = findChild(tab, "infoBlock")
            verify(!line.visible)  // nothing measured yet
            // A newly selected instrument whose clock is 2.4 s ahead: the warning stays as it is,
            // the measured offset shows in a line of its own below the block.
            Driver.addInstrument(7, "127.0.0.1:4000", false)
            Page.selectInstrument(0)
            Driver.setDevice(1234, 5, 0, 0, 2400)
            Driver.clockStatus(2400)
            tryCompare(line, "visible", true)
            compare(line.text, "时钟偏差 +2.4 秒")
            compare(info.text.split("\n").length, 7)
            verify(Qt.colorEqual(info.color, "white"))
            waitForRendering(tab)
            verify(line.mapToItem(tab, 0, 0).y >= info.mapToItem(tab, 0, info.height).y)
            // Another instrument: the line goes until its clock is known.
            Driver.addInstrument(8, "127.0.0.1:4001", false)
            Page.selectInstrument(1)
            Driver.flush()
            tryCompare(line, "visible", false)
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
            list.forceLayout()
            const newest = list.itemAtIndex(0)
            const older = list.itemAtIndex(1)
            verify(newest.y > older.y)
        }
    }

    // A read of 1,500 records from a ring of 2,000, which the instrument answers step by step.
    TestCase {
        name: "Read"
        when: windowShown

        function init() { Driver.reset() }
        function cleanup() { Driver.disconnectInstrument() }

        // The log's newest rows, newest first: their texts (or the start of them), the newest at
        // the bottom of the list and each older one above it.
        function checkNewestLines(log, starts) {
            log.forceLayout()
            let below = log.height
            for (let i = 0; i < starts.length; ++i) {
                const row = log.itemAtIndex(i)
                verify(row, "row " + i)
                const text = findChild(row, "logText").text
                verify(text.startsWith(starts[i]) && (starts[i] !== "" || text === ""),
                       "row " + i + ": \"" + text + "\"")
                const bottom = row.mapToItem(log, 0, row.height).y
                verify(Math.abs(bottom - below) < 0.5, "row " + i + " ends at " + bottom + ", not " + below)
                below = bottom - row.height
            }
        }

        function test_progressAndTheNewestLinesWhileAReadRuns() {
            const win = createTemporaryObject(mainComp, null, {width: 480, height: 860})
            verify(Driver.connectInstrument(1500, 2000))
            waitForRendering(win.contentItem)
            const tab = findChild(win.contentItem, "tabBody").item
            const progress = findChild(tab, "readProgress")
            const counts = findChild(tab, "readProgressText")
            const bar = findChild(tab, "readProgressBar")
            const pace = findChild(tab, "readPaceText")
            const log = findChild(tab, "logList")
            const read = findChild(tab, "readButton")
            verify(read.visible && read.enabled)
            verify(!progress.visible)

            mouseClick(read)
            tryCompare(read, "text", "停止读取")
            // The progress may show a moment after the button changes (a loaded machine).
            tryVerify(() => progress.visible)
            compare(counts.text, "已读取 0 条 / 最多 1999 条")
            compare(bar.value, 0)
            compare(pace.text, "")

            // A second later thirty requests are answered: records 1499 down to 1200.
            Driver.advanceClock(1000)
            Driver.allowRequests(30)
            tryCompare(counts, "text", "已读取 300 条 / 最多 1999 条")
            fuzzyCompare(bar.value, 300 / 1999, 1e-6)
            waitForRendering(tab)
            verify(bar.visible && bar.width > 100 && bar.height > 0, "the bar is shown: " + bar.width + "x" + bar.height)
            compare(pace.text, "每秒 300 条，最多还需 6 秒")
            // The block's closing empty line came last: the next request went out while it was
            // being handled, after the block's last record, slot 1200.
            checkNewestLines(log, ["", "get 1199 -10", "4b0 "])

            // Another second, fifty more.
            Driver.advanceClock(1000)
            Driver.allowRequests(50)
            tryCompare(counts, "text", "已读取 800 条 / 最多 1999 条")
            fuzzyCompare(bar.value, 800 / 1999, 1e-6)
            compare(pace.text, "每秒 400 条，最多还需 3 秒")
            checkNewestLines(log, ["", "get 699 -10", "2bc "])

            // The rest, down to slot 0 and the empty slot above the ring's last written one:
            // the progress goes and the notice says what was saved.
            Driver.allowRequests(100)
            // The notice is made with the first one.
            tryVerify(() => win.noticeToast !== null && win.noticeToast.text === "已保存 1500 条记录", 10000)
            tryVerify(() => !progress.visible)
            compare(read.text, "读取")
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
            list.forceLayout()
            const bar = findChild(list.itemAtIndex(0), "segmentBar")
            fuzzyCompare(bar.width, bar.parent.width * 0.5, 0.01)
        }
    }

    // Every control and the log stay reachable between the application bar and the navigation
    // bar at every window size: on screen, or scrolled into it.
    TestCase {
        name: "Layout"
        when: windowShown

        function init() { Driver.reset() }

        function fillState() {
            for (let i = 0; i < 20; ++i)
                Driver.addFile("10" + (i < 10 ? "0" : "") + i + "-5.txt", 1024 * (i + 1))
            let lines = [], durations = []
            for (let i = 0; i < 30; ++i) {
                lines.push("03-10 10:" + (i < 10 ? "0" : "") + i + ":00  --  03-10 10:" + (i < 10 ? "0" : "") + i + ":30")
                durations.push(60000 * (i + 1))
            }
            Driver.selectFile("1000-5.txt", lines, durations)
            for (let i = 0; i < 6; ++i)
                Driver.addInstrument(10 + i, "127.0.0.1:" + (40000 + i), i === 0)
            for (let i = 0; i < 40; ++i)
                Driver.log("line " + i)
        }

        // The strip of the window between the two bars, in window coordinates.
        function area(win) {
            return { top: win.header.mapToItem(null, 0, win.header.height).y,
                     bottom: win.footer.mapToItem(null, 0, 0).y, width: win.width }
        }

        // Scrolls `item` into `scroll` (when given) and checks it then lies inside the area.
        function checkReachable(win, scroll, item, what) {
            verify(item !== null, what + " exists")
            verify(item.visible, what + " is shown")
            verify(item.width > 0 && item.height > 0, what + " has a size")
            if (scroll) {
                verify(item.height <= scroll.height + 0.5, what + " fits the scrolled view")
                const y = item.mapToItem(scroll.contentItem, 0, 0).y
                scroll.contentY = Math.max(0, Math.min(y, scroll.contentHeight - scroll.height))
            }
            const a = area(win)
            const r = item.mapToItem(null, 0, 0)
            const tag = what + " at " + win.width + "x" + win.height + " (" + r.x + "," + r.y + " " + item.width
                        + "x" + item.height + " in " + a.top + ".." + a.bottom + ")"
            verify(r.y >= a.top - 0.5 && r.y + item.height <= a.bottom + 0.5, tag)
            verify(r.x >= -0.5 && r.x + item.width <= a.width + 0.5, tag)
            if (scroll) {
                const v = scroll.mapToItem(null, 0, 0)
                verify(r.y >= v.y - 0.5 && r.y + item.height <= v.y + scroll.height + 0.5, tag + " inside its view")
            }
        }

        function checkHome(win, names) {
            const tab = findChild(win.contentItem, "tabBody").item
            const scroll = findChild(tab, "homeScroll") || tab
            for (const name of names)
                checkReachable(win, scroll, findChild(tab, name), name)
            const log = findChild(tab, "logList")
            verify(log.height >= 100, "the log keeps a few rows at " + win.width + "x" + win.height)
        }

        function test_reachable_data() {
            return [{tag: "640x480", w: 640, h: 480}, {tag: "800x600", w: 800, h: 600},
                    {tag: "1280x800", w: 1280, h: 800}, {tag: "1920x1080", w: 1920, h: 1080}]
        }

        function test_reachable(data) {
            fillState()
            const win = createTemporaryObject(mainComp, null, {width: data.w, height: data.h})
            verify(win)
            waitForRendering(win.contentItem)
            const instruments = ["instrument_0", "instrument_1", "instrument_2", "instrument_3",
                                 "instrument_4", "instrument_5"]

            // Home, idle, with the console row.
            Driver.setConsole(true)
            Driver.setDevice(501, 5, 0, 0, 0)
            waitForRendering(win.contentItem)
            checkHome(win, instruments.concat(["infoBlock", "scheduleButton0", "scheduleButton1",
                                               "startStopButton", "readButton", "commandInput",
                                               "sendButton", "logList"]))

            // Home, recording model 5 with live output: the write-depth button.
            Driver.setDevice(501, 5, 1, 1, 0)
            waitForRendering(win.contentItem)
            const tab = findChild(win.contentItem, "tabBody").item
            verify(!findChild(tab, "consoleRow").visible)
            checkHome(win, instruments.concat(["infoBlock", "liveBox", "scheduleButton0", "scheduleButton1",
                                               "startStopButton", "readButton", "writeDepthButton", "logList"]))

            // Files: the action cards always on screen, every file card and segment row scrolls in.
            mouseClick(findChild(win.footer, "nav_store_mall_directory"))
            Driver.flush()
            tryVerify(() => findChild(findChild(win.contentItem, "tabBody").item, "fileList") !== null)
            waitForRendering(win.contentItem)
            const files = findChild(win.contentItem, "tabBody").item
            for (const name of ["deleteCard", "trimCard", "shareCard", "subtitleCard"])
                checkReachable(win, null, findChild(files, name), name)
            const fileList = findChild(files, "fileList")
            verify(fileList.height <= files.height * 0.4 + 0.5, "the file list keeps to its share")
            compare(fileList.count, 20)
            for (let i = 0; i < 20; i += 19) {
                fileList.positionViewAtIndex(i, ListView.Contain)
                waitForRendering(win.contentItem)
                checkReachable(win, null, fileList.itemAtIndex(i), "file card " + i)
                const card = fileList.itemAtIndex(i).mapToItem(fileList, 0, 0)
                verify(card.y >= -0.5 && card.y + fileList.itemAtIndex(i).height <= fileList.height + 0.5)
            }
            const segments = findChild(files, "segmentList")
            compare(segments.count, 30)
            verify(segments.height >= 50, "the segment list keeps some height")
            segments.positionViewAtIndex(29, ListView.Contain)
            waitForRendering(win.contentItem)
            checkReachable(win, null, segments.itemAtIndex(29), "oldest segment row")
        }
    }

    // Every screen and every dialog at the sizes a user may have: each control has a name a
    // screen reader can say, and each of them fits the window or scrolls into it.
    TestCase {
        name: "EverySize"
        when: windowShown

        function init() { Driver.reset() }

        function rootOf(win) {
            let r = win.contentItem
            while (r.parent)
                r = r.parent
            return r
        }
        function checkNamed(win, where) {
            const unnamed = Driver.unnamedControls(rootOf(win))
            verify(unnamed.length === 0, where + " at " + win.width + "x" + win.height + ": " + unnamed.join(", "))
            const cut = Driver.cutTexts(rootOf(win))
            verify(cut.length === 0, where + " at " + win.width + "x" + win.height + ", texts cut: " + cut.join(", "))
        }
        // `item` lies inside the window, after its dialog's scroll (when it has one) has brought
        // it into sight, and inside that scroll's view.
        function checkInDialog(win, dialog, item, what) {
            const tag = what + " at " + win.width + "x" + win.height
            verify(item !== null, tag + " exists")
            verify(item.visible && item.width > 0 && item.height > 0, tag + " is shown")
            verify(dialog.y >= -0.5 && dialog.y + dialog.height <= win.height + 0.5,
                   tag + ": the dialog fits (" + dialog.y + " + " + dialog.height + ")")
            const scroll = findChild(dialog.contentItem, "dialogScroll")
            if (scroll && item.mapToItem(scroll.contentItem, 0, 0).y >= 0 && scroll.contentItem.contains(
                    item.mapToItem(scroll.contentItem, 1, 1))) {
                const y = item.mapToItem(scroll.contentItem, 0, 0).y
                scroll.contentY = Math.max(0, Math.min(y, scroll.contentHeight - scroll.height))
                const v = scroll.mapToItem(null, 0, 0)
                const r = item.mapToItem(null, 0, 0)
                verify(r.y >= v.y - 0.5 && r.y + item.height <= v.y + scroll.height + 0.5, tag + " inside the scroll")
            }
            const r = item.mapToItem(null, 0, 0)
            verify(r.y >= -0.5 && r.y + item.height <= win.height + 0.5, tag + " (" + r.y + " + " + item.height + ")")
            verify(r.x >= -0.5 && r.x + item.width <= win.width + 0.5, tag + " (x " + r.x + " + " + item.width + ")")
        }
        function checkDialog(win, dialog, names) {
            tryVerify(() => dialog.opened)
            wait(20)  // laid out
            checkNamed(win, dialog.objectName)
            for (const name of names) {
                const item = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
                checkInDialog(win, dialog, item, dialog.objectName + " " + name)
            }
        }
        function tab(win) { return findChild(win.contentItem, "tabBody").item }
        function showTab(win, glyph, probe) {
            mouseClick(findChild(win.footer, "nav_" + glyph))
            Driver.flush()
            tryVerify(() => findChild(tab(win), probe) !== null)
            waitForRendering(win.contentItem)
        }

        function cleanup() { Language.setCode("zh") }

        function test_screensAndDialogs_data() {
            let rows = []
            for (const lang of ["zh", "en"])
                for (const [w, h] of [[640, 480], [800, 600], [1280, 800], [1920, 1080]])
                    rows.push({tag: lang + " " + w + "x" + h, w: w, h: h, lang: lang})
            return rows
        }

        function test_screensAndDialogs(data) {
            verify(Language.setCode(data.lang))
            Driver.addFile("55-3.txt", 100)
            Driver.selectFile("55-3.txt", ["second", "first"], [1000, 200])
            Driver.addInstrument(10, "127.0.0.1:40000", true)
            Driver.addInstrument(11, "127.0.0.1:40001", false)
            Driver.log("line")
            Driver.setConsole(true)
            Driver.setDevice(501, 5, 0, 0, 0)
            const win = createTemporaryObject(mainComp, null, {width: data.w, height: data.h})
            waitForRendering(win.contentItem)
            checkNamed(win, "home")

            mouseClick(findChild(tab(win), "scheduleButton0"))
            const schedule = findChild(tab(win), "scheduleDialog")
            checkDialog(win, schedule, ["hourBox", "minuteBox", "powerBox", "scheduleCancel", "scheduleOk"])
            schedule.close()
            tryVerify(() => !schedule.visible)

            Driver.setDevice(501, 5, 1, 1, 0)
            waitForRendering(win.contentItem)
            checkNamed(win, "home while recording")
            findChild(tab(win), "writeDepthButton").clicked()
            const depth = findChild(tab(win), "writeDepthDialog")
            checkDialog(win, depth, ["depthField", "depthCancel", "depthConfirm"])
            depth.close()
            tryVerify(() => !depth.visible)

            showTab(win, "settings", "retentionEntry")
            checkNamed(win, "settings")
            mouseClick(findChild(win.header, "menuButton"))
            const menu = findChild(win.header, "appMenu")
            checkDialog(win, menu, ["dataFolderItem", "openDataFolder", "retentionItem", "portItem"])
            menu.close()
            tryVerify(() => !menu.visible)

            showTab(win, "store_mall_directory", "fileList")
            checkNamed(win, "files")
            const range = findChild(tab(win), "rangeDialog")
            range.openWithDefaults()
            checkDialog(win, range, ["picker_year1", "picker_second2", "computerClock", "fromVideo",
                                     "rangeCancel", "rangeOk"])
            const video = Driver.makeVideo("dive.mp4", "2031-06-01T00:00:00Z")
            verify(video !== "")
            range.values = Page.chooseVideo(video, range.values)
            Driver.flush()
            tryVerify(() => findChild(range.contentItem, "videoOptions").visible)
            waitForRendering(win.contentItem)
            checkDialog(win, range, ["picker_year1", "picker_second2", "computerClock", "fromVideo", "clearVideo",
                                     "videoOffset", "videoFontSize", "videoLabels", "videoPosition",
                                     "videoField_depth", "videoHideAbsent", "videoBurn", "rangeCancel", "rangeOk"])
            const overwrite = findChild(range, "overwriteDialog")
            verify(overwrite)
            // Escape goes back to the range dialog; Enter goes on (nothing pending here: the range
            // dialog closes without a run).
            range.pending = range.values
            overwrite.open()
            checkDialog(win, overwrite, ["overwriteCancel", "overwriteOk"])
            keyClick(Qt.Key_Escape)
            tryVerify(() => !overwrite.visible)
            verify(range.opened)
            compare(range.pending, null)
            overwrite.open()
            tryVerify(() => overwrite.opened)
            keyClick(Qt.Key_Return)
            tryVerify(() => !overwrite.visible && !range.visible)
            tryVerify(() => !range.visible)

            Driver.showRunDialogs(true, false)
            const progress = findChild(tab(win), "progressDialog")
            checkDialog(win, progress, ["progressMessage"])
            Driver.showRunDialogs(false, true)
            const burn = findChild(tab(win), "burnDialog")
            checkDialog(win, burn, ["burnMessage", "burnProgress", "burnCancel"])
            Driver.showRunDialogs(false, false)
            tryVerify(() => !burn.visible && !progress.visible)

            const segments = findChild(tab(win), "segmentList")
            tryCompare(segments, "count", 2)
            segments.forceLayout()
            mouseClick(segments.itemAtIndex(0))
            const plot = findChild(tab(win), "plotView")
            tryVerify(() => plot.opened && plot.plot.ready, 5000)
            checkDialog(win, plot, ["plotBack", "plotComputerClock", "exportButton", "zoomIn", "zoomReset"])
            plot.close()
            tryVerify(() => !plot.visible)
        }
    }

    // The language changes at once, and back: the views' texts, the page's, and Qt's own in the
    // file dialog.
    TestCase {
        name: "Language"
        when: windowShown

        function init() { Driver.reset() }
        function cleanup() { Language.setCode("zh") }

        function rootOf(win) {
            let r = win.contentItem
            while (r.parent)
                r = r.parent
            return r
        }
        function tab(win) { return findChild(win.contentItem, "tabBody").item }

        function test_switchAtRunTime() {
            Driver.setDevice(501, 5, 0, 0, 0)
            Driver.addFile("55-3.txt", 100)
            Driver.selectFile("55-3.txt", ["second", "first"], [1000, 200])
            const win = createTemporaryObject(mainComp, null, {width: 800, height: 600})
            waitForRendering(win.contentItem)
            const files = findChild(win.footer, "nav_store_mall_directory")
            const start = findChild(tab(win), "startStopButton")
            const info = findChild(tab(win), "infoBlock")
            compare(Language.code, "zh")
            compare(files.Accessible.name, "文件")
            compare(start.text, "立即启动")
            verify(info.text.startsWith("当前时间: "))

            // The menu's switch: English at once.
            mouseClick(findChild(win.header, "menuButton"))
            const menu = findChild(win.header, "appMenu")
            tryVerify(() => menu.opened)
            const toggle = findChild(menu.contentItem, "languageSwitch")
            compare(toggle.text, "English / 中文")
            mouseClick(toggle)
            tryCompare(Language, "code", "en")
            compare(files.Accessible.name, "Files")
            compare(start.text, "Start now")
            compare(findChild(tab(win), "readButton").text, "Read")
            compare(findChild(tab(win), "readAllButton").text, "Read all")
            verify(info.text.startsWith("Time now: "), info.text)
            compare(findChild(tab(win), "scheduleButton0").text, "No time set")
            compare(findChild(win.header, "menuButton").Accessible.name, "Menu")
            compare(Page.portText, "Instrument port 9292")
            compare(Page.retentionText, "Data kept for 10 days")

            // The files tab, its range dialog and the plot's export, whose file dialog is Qt's.
            mouseClick(files)
            Driver.flush()
            tryVerify(() => findChild(tab(win), "fileList") !== null)
            waitForRendering(win.contentItem)
            compare(findChild(tab(win), "deleteCard").Accessible.name, "Delete file")
            const range = findChild(tab(win), "rangeDialog")
            range.openWithDefaults()
            tryVerify(() => range.opened)
            compare(range.title, "Choose the time range")
            compare(findChild(range.footer, "rangeCancel").text, "Cancel")
            compare(findChild(range.contentItem, "videoField_depth").text, "Depth")
            range.close()
            tryVerify(() => !range.visible)
            const segments = findChild(tab(win), "segmentList")
            tryCompare(segments, "count", 2)
            segments.forceLayout()
            mouseClick(segments.itemAtIndex(0))
            const plot = findChild(tab(win), "plotView")
            tryVerify(() => plot.opened && plot.plot.ready, 5000)
            compare(findChild(plot.contentItem, "exportButton").text, "Export")
            compare(plot.plot.chartLabels, ["Gamma"])
            plot.plot.pointAt(0.5)
            verify(plot.plot.readout.indexOf("  Gamma ") > 0, plot.plot.readout)
            plot.plot.clearPointer()
            const exportDialog = findChild(plot, "exportDialog")
            verify(exportDialog)
            exportDialog.open()
            tryVerify(() => Driver.buttonTexts(rootOf(win)).indexOf("Save") >= 0)
            exportDialog.close()

            // And back to Chinese: the texts exactly as before, "保存" in the file dialog.
            Language.toggle()
            tryCompare(Language, "code", "zh")
            exportDialog.open()
            tryVerify(() => Driver.buttonTexts(rootOf(win)).indexOf("保存") >= 0)
            exportDialog.close()
            plot.close()
            tryVerify(() => !plot.visible)
            // The plot speaks the language of its next opening.
            mouseClick(segments.itemAtIndex(0))
            tryVerify(() => plot.opened && plot.plot.ready, 5000)
            compare(findChild(plot.contentItem, "exportButton").text, "导出")
            compare(plot.plot.chartLabels, ["伽玛"])
            plot.close()
            tryVerify(() => !plot.visible)
            range.openWithDefaults()
            tryVerify(() => range.opened)
            compare(range.title, "选择时间区段")
            compare(findChild(range.footer, "rangeCancel").text, "CANCEL")
            compare(findChild(range.footer, "rangeOk").text, "OK")
            range.close()
            tryVerify(() => !range.visible)
            compare(files.Accessible.name, "文件")
            mouseClick(findChild(win.footer, "nav_home"))
            Driver.flush()
            tryVerify(() => findChild(tab(win), "startStopButton") !== null)
            compare(findChild(tab(win), "startStopButton").text, "立即启动")
            verify(findChild(tab(win), "infoBlock").text.startsWith("当前时间: "))
        }
    }

    TestCase {
        name: "Dialogs"
        when: windowShown

        function init() { Driver.reset() }

        function test_enterConfirmsAndEscapeCancelsTheScheduleDialog() {
            const win = createTemporaryObject(mainComp, null, {width: 480, height: 860})
            waitForRendering(win.contentItem)
            const tab = findChild(win.contentItem, "tabBody").item
            verify(!findChild(tab, "scheduleDialog"))  // made when first opened
            mouseClick(findChild(tab, "scheduleButton0"))
            const dialog = findChild(tab, "scheduleDialog")
            tryVerify(() => dialog.opened)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            compare(Driver.workingTime(0), 0)
            mouseClick(findChild(tab, "scheduleButton0"))
            tryVerify(() => dialog.opened)
            // The longest power mode label is not cut off at the default width.
            const power = findChild(dialog.contentItem, "powerBox")
            verify(power.width >= power.implicitWidth - 0.5, power.width + " < " + power.implicitWidth)
            keyClick(Qt.Key_Return)
            tryVerify(() => !dialog.visible)
            verify(Driver.workingTime(0) > 0)
        }

        function test_enterInTheDepthDialog() {
            const win = createTemporaryObject(mainComp, null, {width: 800, height: 600})
            Driver.setDevice(501, 5, 1, 1, 0)
            waitForRendering(win.contentItem)
            const tab = findChild(win.contentItem, "tabBody").item
            mouseClick(findChild(tab, "writeDepthButton"))
            const dialog = findChild(tab, "writeDepthDialog")
            const field = findChild(dialog.contentItem, "fieldLabel")
            tryVerify(() => dialog.opened)
            compare(field.text, "请输入深度值")
            verify(field.visible)
            keyClick(Qt.Key_A)  // replaces the selected "0.0"
            keyClick(Qt.Key_Return)
            compare(Page.noticeText, "请输入有效的浮点数字")
            verify(dialog.visible)
            keyClick(Qt.Key_Backspace)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Return)
            tryVerify(() => !dialog.visible)
            compare(Driver.talkCommand(), "set 100 0 40")
        }

        function test_enterSendsTheConsoleText() {
            const win = createTemporaryObject(mainComp, null, {width: 800, height: 600})
            Driver.setConsole(true)
            Driver.setDevice(501, 5, 0, 0, 0)
            waitForRendering(win.contentItem)
            const tab = findChild(win.contentItem, "tabBody").item
            const input = findChild(tab, "commandInput")
            const send = findChild(tab, "sendButton")
            compare(send.text, "send")
            compare(send.font.capitalization, Font.MixedCase)
            compare(findChild(input, "fieldLabel").text, "Enter some text")
            mouseClick(input)
            keyClick(Qt.Key_I)
            keyClick(Qt.Key_Return)
            compare(Driver.talkCommand(), "i")
            compare(input.text, "i")
        }

        function test_rangeDialogFromAVideo() {
            const win = createTemporaryObject(mainComp, null, {width: 800, height: 900})
            waitForRendering(win.contentItem)
            mouseClick(findChild(win.footer, "nav_store_mall_directory"))
            Driver.flush()
            tryVerify(() => findChild(findChild(win.contentItem, "tabBody").item, "rangeDialog") !== null)
            const dialog = findChild(findChild(win.contentItem, "tabBody").item, "rangeDialog")
            dialog.openWithDefaults()
            tryVerify(() => dialog.opened)
            const fromVideo = findChild(dialog.contentItem, "fromVideo")
            compare(fromVideo.text, Page.fromVideoText)
            compare(fromVideo.enabled, Page.fromVideoEnabled)
            verify(!findChild(dialog.contentItem, "videoOptions").visible)
            // What the file dialog hands on: the pickers take the video's span.
            const video = Driver.makeVideo("dive.mp4", "2031-06-01T00:00:00Z")
            verify(video !== "")
            dialog.values = Page.chooseVideo(video, dialog.values)
            Driver.flush()
            tryVerify(() => findChild(dialog.contentItem, "videoOptions").visible)
            compare(dialog.values.year1, 2031)
            compare(dialog.values.second2, 1)
            compare(findChild(dialog.contentItem, "videoText").text, Page.videoText)
            // The end follows from the video's length, not from its pickers.
            const year2 = findChild(dialog.contentItem, "picker_year2")
            verify(!year2.enabled)
            const offset = findChild(dialog.contentItem, "videoOffset")
            offset.forceActiveFocus()
            offset.selectAll()
            keyClick(Qt.Key_X)
            Driver.flush()
            compare(Page.videoOffset, "x")
            tryCompare(findChild(dialog.contentItem, "rangeNote"), "text", Page.rangeNote(dialog.values))
            verify(findChild(dialog.contentItem, "rangeNote").visible)
            const burn = findChild(dialog.contentItem, "videoBurn")
            compare(burn.text, Page.burnText)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
        }

        function test_rangeDialogKeepsItsValuesAndClosesBeforeTheRun() {
            const win = createTemporaryObject(mainComp, null, {width: 800, height: 600})
            waitForRendering(win.contentItem)
            mouseClick(findChild(win.footer, "nav_store_mall_directory"))
            Driver.flush()
            tryVerify(() => findChild(findChild(win.contentItem, "tabBody").item, "rangeDialog") !== null)
            const dialog = findChild(findChild(win.contentItem, "tabBody").item, "rangeDialog")
            let visibleWhenChosen = null
            dialog.chosen.connect(() => { visibleWhenChosen = dialog.visible })
            dialog.openWithDefaults()
            tryVerify(() => dialog.opened)
            // No files: the default start year 1969 is not an entry; Down goes to the first entry.
            const year1 = findChild(dialog.contentItem, "picker_year1")
            compare(year1.displayText, "1969")
            compare(year1.currentIndex, -1)
            year1.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(dialog.values.year1, 2025)
            // 2025 to 1970: the end is before the start, OK does nothing and says nothing.
            const before = Page.noticeText
            keyClick(Qt.Key_Return)
            verify(dialog.opened)
            compare(Page.noticeText, before)
            // 1969 to 2025: longer than the generator takes; the dialog keeps its values.
            dialog.setValue("year1", 1969)
            dialog.setValue("year2", 2025)
            mouseClick(findChild(dialog.footer, "rangeOk"))
            verify(dialog.opened)
            compare(Page.noticeText, "时间区段不能超过 31 天")
            compare(dialog.values.year2, 2025)
            // Escape closes without a run.
            keyClick(Qt.Key_Escape)
            tryVerify(() => !dialog.visible)
            compare(visibleWhenChosen, null)
            // An hour in 2025: the run starts only once the dialog has gone.
            dialog.openWithDefaults()
            tryVerify(() => dialog.opened)
            for (const k of ["year1", "year2"]) dialog.setValue(k, 2025)
            for (const k of ["month1", "month2", "day1", "day2"]) dialog.setValue(k, 1)
            for (const k of ["minute1", "minute2", "second1", "second2", "hour1"]) dialog.setValue(k, 0)
            dialog.setValue("hour2", 1)
            // "按电脑时钟校正" starts unticked and goes with the values it is ticked in.
            const computerClock = findChild(dialog.contentItem, "computerClock")
            compare(computerClock.text, "按电脑时钟校正")
            verify(!computerClock.checked)
            mouseClick(computerClock)
            compare(dialog.values.computerClock, true)
            compare(dialog.values.hour2, 1)
            year1.forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => visibleWhenChosen !== null, 5000)
            compare(visibleWhenChosen, false)
            tryVerify(() => !Driver.generating(), 30000)
        }

        // Tab shows where the keyboard is: a ring round the control, in the focus colour.
        function test_focusRingFollowsTheKeyboard() {
            const win = createTemporaryObject(mainComp, null, {width: 800, height: 600})
            Driver.setDevice(501, 5, 0, 0, 0)
            waitForRendering(win.contentItem)
            const ring = findChild(win.contentItem.parent, "focusRing")
            verify(ring)
            verify(!ring.visible)
            for (let i = 0; i < 3; ++i) {
                keyClick(Qt.Key_Tab)
                const item = win.activeFocusItem
                verify(item, "tab " + i)
                tryVerify(() => ring.visible)
                wait(20)
                const r = item.mapToItem(ring.parent, 0, 0)
                verify(ring.x <= r.x && ring.y <= r.y && ring.x + ring.width >= r.x + item.width
                       && ring.y + ring.height >= r.y + item.height, "ring round " + item)
                verify(Qt.colorEqual(ring.border.color, win.Material.accent))
            }
            // A click's focus needs no ring.
            mouseClick(findChild(win.contentItem, "readButton"))
            tryVerify(() => !ring.visible)
        }

        // The application bar's menu says where the data lives, how long it stays, which port.
        function test_applicationMenu() {
            const win = createTemporaryObject(mainComp, null, {width: 640, height: 480})
            waitForRendering(win.contentItem)
            mouseClick(findChild(win.header, "menuButton"))
            const menu = findChild(win.header, "appMenu")
            tryVerify(() => menu.opened)
            const folder = findChild(menu.contentItem, "dataFolderItem")
            compare(folder.text, Page.dataFolderText)
            verify(folder.text.indexOf(".vesk.data") > 0)
            compare(findChild(menu.contentItem, "retentionItem").text, "数据保留 10 天")
            compare(findChild(menu.contentItem, "portItem").text, "设备端口 9292")
            verify(findChild(menu.contentItem, "openDataFolder").enabled)
            // "连接后自动读取" shows the page's setting and turns it on and off.
            const readOnConnect = findChild(menu.contentItem, "readOnConnectSwitch")
            compare(readOnConnect.checked, false)
            mouseClick(readOnConnect)
            tryCompare(Page, "readOnConnect", true)
            mouseClick(findChild(win.header, "menuButton"))
            tryVerify(() => menu.opened)
            compare(readOnConnect.checked, true)
            mouseClick(readOnConnect)
            tryCompare(Page, "readOnConnect", false)
            compare(readOnConnect.checked, false)
            tryVerify(() => !menu.visible)
        }

        // Started with --read-on-connect, the menu's switch shows it on.
        function test_readOnConnectFromTheStart() {
            Page.setReadOnConnect(true)
            const win = createTemporaryObject(mainComp, null, {width: 640, height: 480})
            waitForRendering(win.contentItem)
            mouseClick(findChild(win.header, "menuButton"))
            const menu = findChild(win.header, "appMenu")
            tryVerify(() => menu.opened)
            verify(findChild(menu.contentItem, "readOnConnectSwitch").checked)
            Page.setReadOnConnect(false)
            tryCompare(findChild(menu.contentItem, "readOnConnectSwitch"), "checked", false)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !menu.visible)
        }

        // The file a subtitle run wrote comes into sight in a long list.
        function test_newSubtitleFileScrollsIntoView() {
            const win = createTemporaryObject(mainComp, null, {width: 640, height: 480})
            for (let i = 0; i < 20; ++i)
                Driver.addFile("10" + (i < 10 ? "0" : "") + i + "-5.txt", 1024)
            waitForRendering(win.contentItem)
            mouseClick(findChild(win.footer, "nav_store_mall_directory"))
            Driver.flush()
            tryVerify(() => findChild(findChild(win.contentItem, "tabBody").item, "fileList") !== null)
            const list = findChild(findChild(win.contentItem, "tabBody").item, "fileList")
            tryCompare(list, "count", 20)
            waitForRendering(win.contentItem)
            verify(list.contentHeight > list.height)
            Driver.setNewSubtitle("1019-5.txt")
            tryVerify(() => {
                const card = list.itemAtIndex(19)
                if (!card)
                    return false
                const y = card.mapToItem(list, 0, 0).y
                return y >= -0.5 && y + card.height <= list.height + 0.5
            })
        }

        function test_noticeToastStaysAboveTheNavigationBar() {
            const win = createTemporaryObject(mainComp, null, {width: 640, height: 480})
            waitForRendering(win.contentItem)
            verify(win.noticeToast === null)  // made with the first notice
            Driver.notify("已保存 3 条记录")
            tryVerify(() => win.noticeToast !== null && win.noticeToast.opened)
            const toast = win.noticeToast
            compare(toast.text, "已保存 3 条记录")
            const bottom = toast.y + toast.height
            verify(bottom <= win.footer.mapToItem(null, 0, 0).y, "toast bottom " + bottom)
        }
    }
}
