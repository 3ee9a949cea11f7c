#pragma once

#include "models/radio_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// A single-choice list of RadioModel entries for QML: roles isSelected, value and title.
// At most one entry is selected; select() moves the mark.
class RadioListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a screen's state")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString selectedValue READ selectedValue NOTIFY selectionChanged)
public:
    enum Role { IsSelectedRole = Qt::UserRole + 1, ValueRole, TitleRole };

    explicit RadioListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_entries.size()); }
    const QList<RadioModel> &entries() const { return m_entries; }
    RadioModel at(int row) const { return m_entries.value(row); }
    void setEntries(const QList<RadioModel> &entries);
    // Relabels the entries in place (a language change) without touching the selection.
    void setTitles(const QList<QString> &titles);

    // Marks row as the only selected entry; false for a row outside the list.
    bool select(int row);
    // Marks the entry whose value equals value, or none when no entry does.
    void selectValue(const QString &value);
    // The value of the selected entry, "" when none is selected.
    QString selectedValue() const;
    Q_INVOKABLE int indexOf(const QString &value) const;

signals:
    void countChanged();
    void selectionChanged();

private:
    void applySelection(int row);

    QList<RadioModel> m_entries;
};
