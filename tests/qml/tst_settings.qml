import QtQuick
import QtQuick.Controls
import QtTest
import Kds

Item {
    id: root
    width: 1600
    height: 1000

    Component {
        id: settingsComponent
        Settings {
            width: root.width
            height: root.height
        }
    }

    Component {
        id: tapComponent
        DebugConsoleTap {
            width: 80
            height: 40
        }
    }

    Component {
        id: readerComponent
        // A fresh state reads the store as it is now, as the next opening of the screen would.
        SettingsState {}
    }

    TestCase {
        name: "Settings"
        when: windowShown

        function find(parent, name) {
            const item = findChild(parent, name)
            verify(item, "no item " + name)
            return item
        }

        function openSettings() {
            const page = createTemporaryObject(settingsComponent, root)
            verify(page)
            waitForRendering(page)
            return page
        }

        function stored() {
            const reader = createTemporaryObject(readerComponent, root)
            reader.initValues()
            return reader
        }

        function readyCount() {
            OrderNotifier.updateCacheIfNeeded()
            return OrderNotifier.readyCount
        }

        // Scrolls the form so that item is on screen, as a cook would before tapping it.
        function reveal(page, item) {
            const form = find(page, "settingsForm")
            const top = item.mapToItem(form.contentItem, 0, 0).y
            form.contentY = Math.max(0, Math.min(top - 80, form.contentHeight - form.height))
            waitForRendering(page)
            const onScreen = item.mapToItem(page, 0, 0).y
            verify(onScreen >= form.y && onScreen + item.height <= page.height,
                   "cannot scroll to " + item.objectName)
            return item
        }

        function tapRadio(page, listName, value) {
            const list = find(page, listName)
            const row = reveal(page, find(list, "radio_" + value))
            // A tap on the far end of the row counts as well as one on the mark.
            mouseClick(row, row.width - 4, row.height / 2)
        }

        // Runs first: debug mode cannot be switched off again in a process.
        function test_0_debugButtonsOnlyAfterTenTaps() {
            verify(!OrderNotifier.isDebugMode, "debug mode must start off in this process")
            const page = openSettings()
            const paste = find(page, "pasteSection")
            const deleteAll = find(page, "deleteAllSection")
            verify(!paste.visible)
            verify(!deleteAll.visible)

            const tap = createTemporaryObject(tapComponent, root, { x: 1500, y: 900, z: 10 })
            for (let i = 0; i < 9; ++i)
                mouseClick(tap)
            verify(!paste.visible)
            verify(!deleteAll.visible)
            mouseClick(tap)
            // The open screen shows them at once.
            tryVerify(() => paste.visible && deleteAll.visible)

            mouseClick(reveal(page, find(page, "pasteButton")))
            compare(readyCount(), 200)
            mouseClick(reveal(page, find(page, "deleteAllButton")))
            compare(readyCount(), 0)

            // A later opening shows them too.
            const again = openSettings()
            verify(find(again, "pasteSection").visible)
        }

        function test_radioTapsStoreMemberNames_data() {
            return [
                { tag: "receive automatic", list: "receiveTypeOptions", value: "automatic", role: "receiveTypeOptions" },
                { tag: "receive manual", list: "receiveTypeOptions", value: "manual", role: "receiveTypeOptions" },
                { tag: "position left", list: "positionTypeOptions", value: "left", role: "positionTypeOptions" },
                { tag: "management bulk", list: "managementTypeOptions", value: "bulk", role: "managementTypeOptions" },
                { tag: "management single", list: "managementTypeOptions", value: "single", role: "managementTypeOptions" },
                { tag: "show off", list: "showTypeOptions", value: "off", role: "showTypeOptions" },
                { tag: "send disabled", list: "sendNotfOptions", value: "disabled", role: "sendNotfOptions" },
                { tag: "send enabled", list: "sendNotfOptions", value: "enabled", role: "sendNotfOptions" }
            ]
        }

        function test_radioTapsStoreMemberNames(data) {
            const page = openSettings()
            tapRadio(page, data.list, data.value)
            compare(page.controller[data.role].selectedValue, data.value)
            compare(stored()[data.role].selectedValue, data.value)
        }

        function test_managementTypeRebuildsCards() {
            const page = openSettings()
            const spy = createTemporaryObject(signalSpy, root,
                                              { target: OrderNotifier, signalName: "changed" })
            tapRadio(page, "managementTypeOptions", "bulk")
            compare(spy.count, 1)
            tapRadio(page, "receiveTypeOptions", "automatic")
            compare(spy.count, 1)
            spy.target = null
        }

        function test_clickHidesAndDeletesSeconds() {
            const page = openSettings()
            const seconds = find(page, "secondsChoice")
            tapRadio(page, "showTypeOptions", "auto")
            verify(seconds.visible)
            page.controller.setNotificationSeconds(11)
            compare(seconds.displayText, "11")

            tapRadio(page, "showTypeOptions", "click")
            verify(!seconds.visible)
            tapRadio(page, "showTypeOptions", "auto")
            verify(seconds.visible)
            // The deleted seconds read as their default again.
            compare(seconds.displayText, "2")
            compare(stored().notificationSeconds, 2)
        }

        function test_emptyKitNameIsNotStored() {
            const page = openSettings()
            const field = find(page, "kitNameField")
            const error = find(page, "kitNameError")
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_Delete)
            keyClick(Qt.Key_G)
            compare(stored().kitName, "g")
            verify(!error.visible)
            keyClick(Qt.Key_Backspace)
            compare(field.text, "")
            verify(error.visible)
            compare(error.text, Helper.getTranslatedText("kds_please_write_kit_name",
                                                         LanguageNotifier.language))
            compare(stored().kitName, "g")
        }

        function test_openingResetsBoardToHorizontal() {
            HomeViewNotifier.change("vertical")
            verify(!HomeViewNotifier.isHorizontal)
            compare(stored().scrollTypeOptions.selectedValue, "vertical")
            openSettings()
            verify(HomeViewNotifier.isHorizontal)
            compare(stored().scrollTypeOptions.selectedValue, "horizontal")
        }

        function test_textSizeRedrawsAtOnce() {
            const page = openSettings()
            const list = find(page, "receiveTypeOptions")
            const title = find(find(list, "radio_manual"), "radioTitle")
            const before = title.font.pixelSize
            page.controller.saveTextSize("4")
            compare(TextSizeNotifier.textSize, "4")
            compare(title.font.pixelSize, 18)
            verify(title.font.pixelSize > before)
            page.controller.saveTextSize("0")
            compare(title.font.pixelSize, 14)
        }

        function test_silentSoundStoresEmpty() {
            const page = openSettings()
            const choice = find(page, "notificationSoundChoice")
            choice.currentIndex = 0
            choice.activated(0)
            compare(stored().notificationSound, "")
            compare(choice.displayText, Helper.getTranslatedText("kds_silent",
                                                                 LanguageNotifier.language))
        }

        function test_clearNowDialog() {
            const page = openSettings()
            const dialog = find(page, "deleteDialog")
            OrderNotifier.duplicateLastOrder()
            compare(readyCount(), 200)

            mouseClick(reveal(page, find(page, "clearNowButton")))
            tryVerify(() => dialog.opened)
            verify(/^\d\d-\d\d-\d{4} \d\d:\d\d$/.test(dialog.controller.clearDate),
                   dialog.controller.clearDate)
            mouseClick(find(dialog.contentItem, "cancelButton"))
            tryVerify(() => !dialog.visible)
            compare(readyCount(), 200)

            // A tap outside closes it too, clearing nothing.
            mouseClick(reveal(page, find(page, "clearNowButton")))
            tryVerify(() => dialog.opened)
            mouseClick(root, 5, root.height - 5)
            tryVerify(() => !dialog.visible)
            compare(readyCount(), 200)

            // "remove" clears the old ready line all 200 copies share.
            mouseClick(reveal(page, find(page, "clearNowButton")))
            tryVerify(() => dialog.opened)
            mouseClick(find(dialog.contentItem, "removeButton"))
            tryVerify(() => !dialog.visible)
            compare(readyCount(), 0)
            OrderNotifier.deleteAllOrders()
        }

        // The visible texts of the page that read exactly text.
        function textsReading(parent, text) {
            let found = []
            for (let i = 0; i < parent.children.length; ++i) {
                const child = parent.children[i]
                if (child.visible === false)
                    continue
                if (child.text === text)
                    found.push(child)
                found = found.concat(textsReading(child, text))
            }
            return found
        }

        function test_languageDropDownSwitchesTexts_data() {
            return [
                { tag: "az", code: "az", other: "en" },
                { tag: "en", code: "en", other: "az" }
            ]
        }

        function test_languageDropDownSwitchesTexts(data) {
            const splash = createTemporaryObject(splashStateComponent, root)
            splash.check()
            // Stored even when the kit is known and the splash has moved on to the board.
            tryVerify(() => Helper.getTranslatedText("kds_choose_language", "az")
                      !== Helper.getTranslatedText("kds_choose_language", "en"), 10000)
            tryVerify(() => stored().languageList.length > 1, 10000)
            const storedBefore = stored().kitLanguage
            const shownBefore = LanguageNotifier.language
            LanguageNotifier.change(data.other)
            try {
                pickLanguage(data)
            } finally {
                // The other tests read the texts in the language they started with.
                if (storedBefore !== "")
                    stored().saveLanguage(storedBefore)
                LanguageNotifier.change(shownBefore)
            }
        }

        function pickLanguage(data) {
            const page = openSettings()
            const wanted = Helper.getTranslatedText("kds_choose_language", data.code)
            const before = Helper.getTranslatedText("kds_choose_language", data.other)
            verify(wanted !== before && wanted !== "kds_choose_language", wanted)
            compare(textsReading(page, before).length, 1)

            const choice = reveal(page, find(page, "languageChoice"))
            const index = choice.model.findIndex(language => language.name === data.code)
            verify(index >= 0)
            mouseClick(choice)
            tryVerify(() => choice.popup.opened)
            const entries = choice.popup.contentItem
            tryVerify(() => entries.itemAtIndex(index) !== null)
            const entry = entries.itemAtIndex(index)
            mouseClick(entry)
            tryVerify(() => !choice.popup.visible)

            compare(stored().kitLanguage, data.code)
            compare(LanguageNotifier.language, data.code)
            // The open screen reads in the picked language at once.
            compare(textsReading(page, before).length, 0)
            compare(textsReading(page, wanted).length, 1)
            compare(choice.displayText, choice.model[index].title)
            // The pickup part, which is handed the page's lookup, reads in it too.
            compare(textsReading(find(page, "pickupAddressWidget"),
                                 Helper.getTranslatedText("pickup_page_address", data.code)).length, 1)
        }

        function test_backArrowCloses() {
            const page = openSettings()
            const spy = createTemporaryObject(signalSpy, root,
                                              { target: page, signalName: "closeRequested" })
            mouseClick(find(page, "backButton"))
            compare(spy.count, 1)
        }
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    Component {
        id: splashStateComponent
        // Fetches the bundled language list and texts into the store, as the first start does.
        SplashState { startDelay: 0 }
    }
}
