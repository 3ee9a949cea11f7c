import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Kds

// The settings screen: every change is stored at once, there is no save step. The values and
// what each change does live in SettingsState; this page draws them in two scrolling columns.
Item {
    id: settings
    objectName: "settings"

    readonly property SettingsState controller: settingsState
    // The developer tools show only once the debug console was unlocked in this run.
    readonly property bool debugMode: OrderNotifier.isDebugMode
    readonly property bool darkMode: ThemeNotifier.isDarkMode
    readonly property color fieldColor: darkMode ? "#23364C" : "#CBD5E0"
    readonly property color arrowColor: darkMode ? "#EDF2F7" : "#10243C"
    readonly property color textColor: ThemeNotifier.textColor
    readonly property color popupColor: darkMode ? "#1A2D44" : "#FFFFFF"
    readonly property real fieldHeight: Math.max(44, textSize(14) + 30)

    // Used when nothing beneath can take the screen away (a page opened on its own).
    signal closeRequested()

    function textSize(base) {
        return Helper.getTextSize(base, TextSizeNotifier.textSize)
    }

    function goBack() {
        if (settings.StackView.view)
            settings.StackView.view.pop()
        else
            settings.closeRequested()
    }

    // The close key: an open dialog first, then the screen itself.
    function closeByKey() {
        if (deleteDialog.opened)
            deleteDialog.close()
        else
            goBack()
    }

    // The notify overlay closes the dialogs of every page when it closes.
    function closeDialogs() {
        deleteDialog.close()
    }

    function openDeleteDialog() {
        deleteDialog.open()
    }

    focus: true
    Keys.onBackPressed: goBack()
    Keys.onEscapePressed: goBack()

    SettingsState {
        id: settingsState
        orderNotifier: OrderNotifier
        languageNotifier: LanguageNotifier
        textSizeNotifier: TextSizeNotifier
        homeViewNotifier: HomeViewNotifier
    }

    Component.onCompleted: settingsState.open()

    // ---- Building blocks ----

    component SectionTitle: Text {
        textFormat: Text.PlainText
        width: parent ? parent.width : implicitWidth
        color: settings.textColor
        font.pixelSize: settings.textSize(14)
        font.weight: Font.DemiBold
        elide: Text.ElideRight
        bottomPadding: 2
    }

    component Section: Column {
        width: parent ? parent.width : 0
        spacing: 10
    }

    component ReadOnlyBox: Rectangle {
        property alias text: label.text
        height: settings.fieldHeight
        radius: 8
        color: settings.fieldColor
        opacity: 0.85
        Text {
            id: label
            textFormat: Text.PlainText
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            verticalAlignment: Text.AlignVCenter
            color: settings.textColor
            font.pixelSize: settings.textSize(14)
            elide: Text.ElideRight
        }
    }

    component RedButton: Rectangle {
        id: redButton
        property alias text: buttonLabel.text
        signal clicked()
        width: parent ? parent.width : 200
        height: settings.fieldHeight
        radius: 8
        color: buttonArea.pressed ? "#D93C3C" : "#FF4747"
        Text {
            id: buttonLabel
            textFormat: Text.PlainText
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            color: ThemeNotifier.textOn("#FF4747")
            font.pixelSize: settings.textSize(14)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
        MouseArea {
            id: buttonArea
            anchors.fill: parent
            onClicked: redButton.clicked()
        }
    }

    component Chevron: Shape {
        width: 14
        height: 8
        ShapePath {
            strokeColor: settings.arrowColor
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 1; startY: 1
            PathLine { x: 7; y: 7 }
            PathLine { x: 13; y: 1 }
        }
    }

    // A drop-down over a list of {title, value} entries; the closed text is given by the
    // state so it always names the stored choice.
    component Choice: ComboBox {
        id: choice
        property string shownText: ""
        width: parent ? parent.width : 200
        height: settings.fieldHeight
        textRole: "title"
        valueRole: "value"
        displayText: shownText
        font.pixelSize: settings.textSize(14)

        background: Rectangle {
            radius: 8
            color: settings.fieldColor
            border.width: choice.visualFocus || choice.popup.visible ? 1 : 0
            border.color: "#3F8DFD"
        }
        contentItem: Text {
            textFormat: Text.PlainText
            leftPadding: 16
            rightPadding: 8
            text: choice.displayText
            color: settings.textColor
            font: choice.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: Chevron {
            x: choice.width - width - 18
            y: (choice.height - height) / 2
            rotation: choice.popup.visible ? 180 : 0
        }
        delegate: Component {
            ItemDelegate {
                id: entry
                required property var modelData
                required property int index
                width: choice.width
                height: Math.max(settings.fieldHeight, entryText.implicitHeight + 16)
                highlighted: choice.highlightedIndex === index
                contentItem: Text {
                    id: entryText
                    textFormat: Text.PlainText
                    leftPadding: 4
                    text: entry.modelData.title
                    color: settings.textColor
                    font.pixelSize: entry.modelData.pixelSize !== undefined
                                    ? entry.modelData.pixelSize : settings.textSize(14)
                    font.weight: choice.currentIndex === entry.index ? Font.DemiBold : Font.Normal
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    color: entry.highlighted || entry.down ? Qt.rgba(0.25, 0.55, 0.99, 0.25)
                                                           : "transparent"
                }
            }
        }
        popup: Popup {
            y: choice.height + 4
            width: choice.width
            implicitHeight: Math.min(contentItem.implicitHeight + 8, 360)
            padding: 4
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: choice.popup.visible ? choice.delegateModel : null
                currentIndex: choice.highlightedIndex
                ScrollIndicator.vertical: ScrollIndicator {}
            }
            background: Rectangle {
                radius: 8
                color: settings.popupColor
                border.width: 1
                border.color: settings.darkMode ? "#2E4560" : "#CBD5E0"
            }
        }
    }

    // The entries of one radio list, side by side or one below the other.
    component RadioChoices: Flow {
        id: radios
        property RadioListModel options
        property bool vertical: false
        signal chosen(int index)
        width: parent ? parent.width : 0
        spacing: vertical ? 2 : 12
        flow: Flow.LeftToRight
        Repeater {
            model: radios.options
            delegate: Item {
                id: radioRow
                required property int index
                required property bool isSelected
                required property string title
                required property string value
                objectName: "radio_" + value
                width: radios.vertical ? radios.width : radio.implicitWidth
                height: radio.implicitHeight
                RadioItem {
                    id: radio
                    selected: radioRow.isSelected
                    title: radioRow.title
                }
                // A tap anywhere on the row chooses the entry.
                MouseArea {
                    anchors.fill: parent
                    onClicked: radios.chosen(radioRow.index)
                }
            }
        }
    }

    // ---- The page ----

    Rectangle {
        anchors.fill: parent
        color: ThemeNotifier.backgroundColor
    }

    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
        color: "#23364C"
        z: 1

        Rectangle {
            id: back
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            radius: 22
            color: backArea.pressed ? "#2E4560" : "transparent"
            Image {
                anchors.centerIn: parent
                width: 26
                height: 26
                source: "qrc:/assets/icons/back.svg"
                sourceSize.width: width
                sourceSize.height: height
            }
            MouseArea {
                id: backArea
                anchors.fill: parent
                onClicked: settings.goBack()
            }
        }

        Text {
            textFormat: Text.PlainText
            anchors.left: back.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            text: Helper.translate("kds_settings", LanguageNotifier.language, Helper.translationRevision)
            color: "#FFFFFF"
            font.pixelSize: settings.textSize(20)
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        // The speed-of-service figures, on a page of their own.
        Rectangle {
            objectName: "statisticsButton"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.verticalCenter: parent.verticalCenter
            width: statisticsLabel.implicitWidth + 40
            height: 44
            radius: 8
            color: statisticsArea.pressed ? "#2E6FD0" : "#3F8DFD"
            Text {
                id: statisticsLabel
                textFormat: Text.PlainText
                anchors.centerIn: parent
                text: Helper.translate("kds_statistics", LanguageNotifier.language, Helper.translationRevision)
                color: ThemeNotifier.textOn("#3F8DFD")
                font.pixelSize: settings.textSize(14)
                font.weight: Font.DemiBold
            }
            MouseArea {
                id: statisticsArea
                anchors.fill: parent
                onClicked: if (settings.StackView.view)
                               settings.StackView.view.push(Qt.resolvedUrl("Statistics.qml"))
            }
        }
    }

    Flickable {
        id: form
        objectName: "settingsForm"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: columns.height + 2 * columns.y
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ScrollBar.vertical: ScrollBar {
            policy: ScrollBar.AlwaysOn
            width: 10
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: ThemeNotifier.scrollbarThumbColor
            }
            background: Rectangle {
                color: ThemeNotifier.scrollbarTrackColor
            }
        }

        Row {
            id: columns
            x: 40
            y: 32
            readonly property real gap: Math.max(32, form.width * 0.05)
            readonly property real columnWidth: (form.width - 2 * x - gap) / 2
            spacing: 0

            // ---- Left column ----
            Column {
                id: leftColumn
                width: columns.columnWidth
                spacing: 28

                Section {
                    SectionTitle { text: Helper.translate("kds_kit_name", LanguageNotifier.language, Helper.translationRevision) }
                    TextField {
                        id: kitNameField
                        objectName: "kitNameField"
                        width: parent.width
                        height: settings.fieldHeight
                        // Set once: an emptied field must stay empty while the stored
                        // name stays what it was.
                        Component.onCompleted: text = settingsState.kitName
                        onTextEdited: settingsState.saveKitName(text)
                        color: settings.textColor
                        font.pixelSize: settings.textSize(14)
                        leftPadding: 16
                        rightPadding: 16
                        selectionColor: "#3F8DFD"
                        selectedTextColor: "#FFFFFF"
                        placeholderText: Helper.translate("kds_kit_name", LanguageNotifier.language, Helper.translationRevision)
                        placeholderTextColor: settings.darkMode ? "#8A95A3" : "#5A6B80"
                        background: Rectangle {
                            radius: 8
                            color: settings.fieldColor
                            border.width: settingsState.kitNameError !== "" || kitNameField.activeFocus ? 1 : 0
                            border.color: settingsState.kitNameError !== "" ? "#FF4747" : "#3F8DFD"
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "kitNameError"
                        width: parent.width
                        visible: settingsState.kitNameError !== ""
                        text: Helper.translate(settingsState.kitNameError, LanguageNotifier.language, Helper.translationRevision)
                        color: "#FF4747"
                        font.pixelSize: settings.textSize(12)
                        wrapMode: Text.WordWrap
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_choose_language", LanguageNotifier.language, Helper.translationRevision) }
                    Choice {
                        objectName: "languageChoice"
                        model: settingsState.languageList
                        shownText: settingsState.languageTitle
                        currentIndex: indexOfValue(settingsState.kitLanguage)
                        onActivated: settingsState.saveLanguage(currentValue)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_ip_address", LanguageNotifier.language, Helper.translationRevision) }
                    ReadOnlyBox {
                        objectName: "serverIpBox"
                        width: parent.width
                        text: settingsState.serverIp
                    }
                }

                PickupAddressWidget {
                    width: parent.width
                    translate: key => Helper.translate(key, LanguageNotifier.language,
                                                       Helper.translationRevision)
                    textColor: settings.textColor
                    fieldColor: settings.fieldColor
                    popupColor: settings.popupColor
                    arrowColor: settings.arrowColor
                    fontSize: settings.textSize(14)
                    fieldHeight: settings.fieldHeight
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_clear_auto", LanguageNotifier.language, Helper.translationRevision) }
                    Choice {
                        objectName: "clearCacheChoice"
                        model: settingsState.clearCacheChoices
                        shownText: settingsState.clearCacheTitle
                        currentIndex: indexOfValue(settingsState.clearCacheValue)
                        onActivated: settingsState.saveClearCache(currentValue)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_clear_now", LanguageNotifier.language, Helper.translationRevision) }
                    RedButton {
                        objectName: "clearNowButton"
                        text: Helper.translate("clear", LanguageNotifier.language, Helper.translationRevision)
                        onClicked: settings.openDeleteDialog()
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_receive_type", LanguageNotifier.language, Helper.translationRevision) }
                    RadioChoices {
                        objectName: "receiveTypeOptions"
                        options: settingsState.receiveTypeOptions
                        onChosen: index => settingsState.saveReceiveType(index)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("new_order_position", LanguageNotifier.language, Helper.translationRevision) }
                    RadioChoices {
                        objectName: "positionTypeOptions"
                        options: settingsState.positionTypeOptions
                        onChosen: index => settingsState.savePositionType(index)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_management_type", LanguageNotifier.language, Helper.translationRevision) }
                    RadioChoices {
                        objectName: "managementTypeOptions"
                        vertical: true
                        options: settingsState.managementTypeOptions
                        onChosen: index => settingsState.saveManagementType(index)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_show_type", LanguageNotifier.language, Helper.translationRevision) }
                    RadioChoices {
                        objectName: "showTypeOptions"
                        vertical: true
                        options: settingsState.showTypeOptions
                        onChosen: index => settingsState.saveShowType(index)
                    }
                    Choice {
                        objectName: "secondsChoice"
                        visible: settingsState.showSecondsChoice
                        model: settingsState.secondsChoices.map(seconds => ({ title: String(seconds), value: seconds }))
                        shownText: String(settingsState.notificationSeconds)
                        currentIndex: indexOfValue(settingsState.notificationSeconds)
                        onActivated: settingsState.setNotificationSeconds(currentValue)
                    }
                }
            }

            // The narrow empty column between the two.
            Item {
                width: columns.gap
                height: 1
            }

            // ---- Right column ----
            Column {
                id: rightColumn
                width: columns.columnWidth
                spacing: 28

                Section {
                    SectionTitle { text: Helper.translate("kds_choose_notification_sound", LanguageNotifier.language, Helper.translationRevision) }
                    Choice {
                        objectName: "notificationSoundChoice"
                        model: settingsState.notificationSoundChoices
                        shownText: settingsState.notificationSoundTitle
                        currentIndex: indexOfValue(settingsState.notificationSound)
                        onActivated: settingsState.saveNotificationSound(currentValue)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_choose_abort_sound", LanguageNotifier.language, Helper.translationRevision) }
                    Choice {
                        objectName: "abortSoundChoice"
                        model: settingsState.abortSoundChoices
                        shownText: settingsState.abortSoundTitle
                        currentIndex: indexOfValue(settingsState.abortSound)
                        onActivated: settingsState.saveAbortSound(currentValue)
                    }
                }

                Row {
                    width: parent.width
                    spacing: 20
                    Section {
                        width: (parent.width - parent.spacing) / 2
                        SectionTitle { text: Helper.translate("kds_translator_api_version", LanguageNotifier.language, Helper.translationRevision) }
                        ReadOnlyBox {
                            objectName: "translateVersionBox"
                            width: parent.width
                            text: settingsState.translateVersion
                        }
                    }
                    Section {
                        width: (parent.width - parent.spacing) / 2
                        SectionTitle { text: Helper.translate("kds_app_version", LanguageNotifier.language, Helper.translationRevision) }
                        ReadOnlyBox {
                            objectName: "appVersionBox"
                            width: parent.width
                            text: settingsState.appVersion
                        }
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_text_size", LanguageNotifier.language, Helper.translationRevision) }
                    Choice {
                        objectName: "textSizeChoice"
                        model: settingsState.textSizeChoices
                        shownText: settingsState.textSizeTitle
                        currentIndex: indexOfValue(settingsState.textSize)
                        onActivated: settingsState.saveTextSize(currentValue)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_aging_warning", LanguageNotifier.language, Helper.translationRevision) }
                    Choice {
                        objectName: "agingWarningChoice"
                        model: settingsState.agingWarningChoices
                        shownText: settingsState.agingWarningTitle
                        currentIndex: indexOfValue(settingsState.agingWarningMinutes)
                        onActivated: settingsState.saveAgingWarning(currentValue)
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("kds_aging_late", LanguageNotifier.language, Helper.translationRevision) }
                    Choice {
                        objectName: "agingLateChoice"
                        model: settingsState.agingLateChoices
                        shownText: settingsState.agingLateTitle
                        currentIndex: indexOfValue(settingsState.agingLateMinutes)
                        onActivated: settingsState.saveAgingLate(currentValue)
                    }
                }

                Section {
                    objectName: "pasteSection"
                    visible: settings.debugMode
                    SectionTitle { text: Helper.translate("Pasta 200 item", LanguageNotifier.language, Helper.translationRevision) }
                    RedButton {
                        objectName: "pasteButton"
                        text: Helper.translate("Paste", LanguageNotifier.language, Helper.translationRevision)
                        onClicked: settingsState.paste200item()
                    }
                }

                Section {
                    objectName: "deleteAllSection"
                    visible: settings.debugMode
                    SectionTitle { text: Helper.translate("Delete All Orders", LanguageNotifier.language, Helper.translationRevision) }
                    RedButton {
                        objectName: "deleteAllButton"
                        text: Helper.translate("Delete all orders", LanguageNotifier.language, Helper.translationRevision)
                        onClicked: settingsState.deleteAllOrders()
                    }
                }

                Section {
                    SectionTitle { text: Helper.translate("send_notf_to_terminal", LanguageNotifier.language, Helper.translationRevision) }
                    RadioChoices {
                        objectName: "sendNotfOptions"
                        options: settingsState.sendNotfOptions
                        onChosen: index => settingsState.saveSendNotfToTerminal(index)
                    }
                }
            }
        }
    }

    DeleteDialog {
        id: deleteDialog
        objectName: "deleteDialog"
    }
}
