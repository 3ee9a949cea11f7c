/*
 * Makes the listed C++ classes creatable in QML as version 1.0 of the module URI the caller
 * passes; it has to run before QML that imports the module is loaded.
 */
#include "home_page_qml_types.h"

#include "home/home_page_controller.h"
#include "messanger/snack_bar_queue.h"
#include "screens/notify_state.h"
#include "screens/pickup_settings_state.h"
#include "widgets/minute_clock.h"
#include "widgets/qr_code_item.h"
#include "widgets/tab_bar_widget_state.h"

#include <QQmlEngine>

void registerHomePageQmlTypes(const char *uri)
{
    qmlRegisterType<HomePageController>(uri, 1, 0, "HomePageController");
    qmlRegisterType<TabBarWidgetState>(uri, 1, 0, "TabBarWidgetState");
    qmlRegisterType<MinuteClock>(uri, 1, 0, "MinuteClock");
    qmlRegisterType<NotifyState>(uri, 1, 0, "NotifyState");
    // HomePageController hands out its own queue through its snackBar property; registering the
    // class also lets QML name the type.
    qmlRegisterType<SnackBarQueue>(uri, 1, 0, "SnackBarQueue");
    qmlRegisterType<PickupSettingsState>(uri, 1, 0, "PickupSettingsState");
    qmlRegisterType<QrCodeItem>(uri, 1, 0, "QrCodeItem");
}
