#pragma once

#include "hand_clock.h"
#include "model_step.h"

#include "models/order.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class BoardActions;
class ChangeStatusDialogState;
class OrderJournal;
class OrderNotifier;
class RecallHistory;
class TerminalFixture;

// The real store for the model check, with no window: the order box and the journal in a
// folder of its own, the store on a hand-driven clock, the cards' actions, the change status
// dialog and the recall history, and three fake POS terminals (127.0.0.2 to .4). It plays
// each step as the program meets it: a message through the journal, a tap through the
// actions, a restart by closing everything and opening the box again.
class StoreRig : public QObject
{
    Q_OBJECT
public:
    // The status update a terminal received, reduced to what the check compares.
    struct Received
    {
        QString terminal;
        QString status;
        QStringList hashes; // sorted, each once
        QMap<QString, qint64> secondsLeft; // cookingTime_diff by hash
        qint64 cookingTimeOfNew = 0;       // the largest "cookingTime" of a NEW entry
    };

    explicit StoreRig(QObject *parent = nullptr);
    ~StoreRig() override;

    bool isReady() const { return m_ready; }
    QString setupError() const { return m_setupError; }

    // Plays the step; returns what went wrong on the way (an empty list when nothing did).
    QStringList run(const ModelStep &step);

    OrderNotifier *store() const { return m_store.get(); }
    // The sendToTerminal calls the last step made and what each terminal received.
    int updatesStarted() const { return m_updatesStarted; }
    const QList<Received> &received() const { return m_received; }

private:
    bool openStore();
    void closeStore();
    QStringList sendMessage(const ModelStep &step);
    QStringList restart(bool crash);
    QStringList compareBox();
    void collectPosts();
    // The first order with the cid in the view, and in it the first block with the hash
    // (a cancellation block or not) that holds the product (any line for an empty one).
    static bool locate(const QList<Order> &view, const QString &cid, const QString &block,
                       bool isAbort, const QString &product, int occurrence, Order *order,
                       Station *station, OrderProductPtr *line);

    QTemporaryDir m_dir;
    std::shared_ptr<HandClock> m_clock;
    std::unique_ptr<OrderNotifier> m_store;
    std::unique_ptr<RecallHistory> m_history;
    std::unique_ptr<BoardActions> m_actions;
    std::unique_ptr<ChangeStatusDialogState> m_dialog;
    std::unique_ptr<OrderJournal> m_journal;
    std::unique_ptr<TerminalFixture> m_terminals;
    // Real moments between messages: gap i lies after message i and before message i + 1.
    QList<qint64> m_gaps;
    int m_updatesStarted = 0;
    QList<Received> m_received;
    bool m_ready = false;
    QString m_setupError;
};
