/*
 * Serves a flat list of choices to QML and keeps the selection mark in the entries themselves.
 * select() and selectValue() both go through applySelection(), which signals only the rows that
 * change, while setEntries() resets the whole model.
 */
#include "radio_list_model.h"

#include <algorithm>

RadioListModel::RadioListModel(QObject *parent) : QAbstractListModel(parent) { }

int RadioListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has no children, so a valid parent, meaning one of the rows, reports 0.
    return parent.isValid() ? 0 : count();
}

QVariant RadioListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const RadioModel &entry = m_entries.at(index.row());
    switch (role) {
    case IsSelectedRole:
        return entry.isSelected;
    case ValueRole:
        return entry.value;
    case TitleRole:
    case Qt::DisplayRole:
        return entry.title;
    default:
        return {};
    }
}

QHash<int, QByteArray> RadioListModel::roleNames() const
{
    return { { IsSelectedRole, "isSelected" }, { ValueRole, "value" }, { TitleRole, "title" } };
}

void RadioListModel::setEntries(const QList<RadioModel> &entries)
{
    // Compared before the assignment, as the old size is gone afterwards. The entries bring their
    // own marks, so selectionChanged is emitted even when the count stays the same.
    const bool countChanging = entries.size() != m_entries.size();
    beginResetModel();
    m_entries = entries;
    endResetModel();
    if (countChanging)
        emit countChanged();
    emit selectionChanged();
}

void RadioListModel::setTitles(const QList<QString> &titles)
{
    // The shorter list sets the limit: two titles for three entries leave the third label as it
    // was.
    const qsizetype n = std::min(titles.size(), m_entries.size());
    for (qsizetype row = 0; row < n; ++row) {
        if (m_entries[row].title == titles.at(row))
            continue;
        m_entries[row].title = titles.at(row);
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed, { TitleRole, Qt::DisplayRole });
    }
}

bool RadioListModel::select(int row)
{
    if (row < 0 || row >= count())
        return false;
    applySelection(row);
    return true;
}

void RadioListModel::selectValue(const QString &value)
{
    // An unknown value gives -1, which matches no row, so every mark is cleared.
    applySelection(indexOf(value));
}

QString RadioListModel::selectedValue() const
{
    for (const RadioModel &entry : m_entries) {
        if (entry.isSelected)
            return entry.value;
    }
    return {};
}

int RadioListModel::indexOf(const QString &value) const
{
    for (int row = 0; row < count(); ++row) {
        if (m_entries.at(row).value == value)
            return row;
    }
    return -1;
}

void RadioListModel::applySelection(int row)
{
    // Moving from row 0 to row 2 emits dataChanged for those two rows, then selectionChanged once,
    // when selectedValue() is already final. Choosing the selected row again emits nothing.
    bool any = false;
    for (int i = 0; i < count(); ++i) {
        const bool selected = i == row;
        if (m_entries[i].isSelected == selected)
            continue;
        m_entries[i].isSelected = selected;
        const QModelIndex changed = index(i);
        emit dataChanged(changed, changed, { IsSelectedRole });
        any = true;
    }
    if (any)
        emit selectionChanged();
}
