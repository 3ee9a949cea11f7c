/*
 * Makes the board's C++ classes known to QML under one URI, all as version 1.0, so it has to run
 * before an engine loads QML that imports that URI.
 */
#include "board_qml_types.h"

#include "board_actions.h"
#include "board_selection.h"
#include "order_list_model.h"
#include "scroll_position_tracker.h"

#include "screens/dialogs/change_status_dialog_state.h"
#include "notifiers/recall_history.h"
#include "platform/key_map.h"
#include "widgets/all_day_summary_model.h"
#include "widgets/board_rules.h"
#include "widgets/order_aging.h"
#include "widgets/product_list_model.h"
#include "widgets/station_list_model.h"

#include <QQmlEngine>

void registerBoardQmlTypes(const char *uri)
{
    qmlRegisterType<OrderListModel>(uri, 1, 0, "OrderListModel");
    qmlRegisterType<BoardActions>(uri, 1, 0, "BoardActions");
    qmlRegisterType<BoardSelection>(uri, 1, 0, "BoardSelection");
    qmlRegisterType<RecallHistory>(uri, 1, 0, "RecallHistory");
    // Only the meta object is registered, which gives QML the enums in it; the text is the error
    // QML reports on an attempt to create a KeyMap.
    qmlRegisterUncreatableMetaObject(KeyMap::staticMetaObject, uri, 1, 0, "KeyMap",
                                     QStringLiteral("commands only"));
    qmlRegisterType<AllDaySummaryModel>(uri, 1, 0, "AllDaySummaryModel");
    qmlRegisterType<OrderAging>(uri, 1, 0, "OrderAging");
    qmlRegisterType<ScrollPositionTracker>(uri, 1, 0, "ScrollPositionTracker");
    qmlRegisterType<ChangeStatusDialogState>(uri, 1, 0, "ChangeStatusDialogState");
    // QML receives these objects ready made, for instance from OrderListModel's stations role, and
    // needs the type known to work with them, not to create them.
    qmlRegisterUncreatableType<StationListModel>(uri, 1, 0, "StationListModel",
                                                 QStringLiteral("made by OrderListModel"));
    qmlRegisterUncreatableType<ProductListModel>(uri, 1, 0, "ProductListModel",
                                                 QStringLiteral("made by StationListModel"));
    // The callback runs when an engine first uses BoardRules, so two engines would have one
    // instance each.
    qmlRegisterSingletonType<BoardRules>(uri, 1, 0, "BoardRules",
                                         [](QQmlEngine *, QJSEngine *) -> QObject * {
                                             return new BoardRules; // owned by the engine
                                         });
}
