/*
 * Presents the chosen fields of a shared recordset as a flat Qt table, with one grid column per
 * (field name, caption) pair, and reads and writes each cell through the recordset by row number
 * and field name. Field types are looked up per column on first use and cached in a mutable list
 * that setRecordset clears. Boolean fields become check boxes, while dates and numbers go through
 * the locale formatters. Engine exceptions never leave the model: each becomes an engineError
 * signal and an empty or failed result.
 */
#include "store/engine/recordsetmodel.h"

#include "store/engine/localeformat.h"

namespace store {

// m_types starts with one -1 per column, meaning the type has not been asked yet; fieldType fills
// each entry on first use.
RecordsetModel::RecordsetModel(std::shared_ptr<Recordset> recordset, ColumnList columns, bool editable,
                               QObject *parent)
    : QAbstractTableModel(parent)
    , m_recordset(std::move(recordset))
    , m_columns(std::move(columns))
    , m_editable(editable)
    , m_types(m_columns.size(), -1)
{}

int RecordsetModel::rowCount(const QModelIndex &parent) const
{
    // A missing or closed recordset reads as an empty table, so a view can be attached before the
    // recordset opens.
    if (parent.isValid() || !m_recordset || !m_recordset->isOpen())
        return 0;
    return m_recordset->rowCount();
}

int RecordsetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QString RecordsetModel::fieldName(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column].first : QString();
}

int RecordsetModel::fieldType(int column) const
{
    // The engine is asked only while the entry is still -1. A failed lookup is reported and shown
    // as text but leaves -1, so the next call asks again.
    if (m_types[column] < 0 && m_recordset && m_recordset->isOpen()) {
        try {
            m_types[column] = m_recordset->fieldType(m_columns[column].first);
        } catch (const EngineError &e) {
            emit engineError(e.number(), e.message());
            return dbText;
        }
    }
    return m_types[column] < 0 ? int(dbText) : m_types[column];
}

QVariant RecordsetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_recordset || !m_recordset->isOpen() || index.column() >= m_columns.size())
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole)
        return QVariant();
    QVariant value;
    try {
        // Rows past the recordset's current count read as empty, and the count is read inside the
        // try because it also comes from the engine.
        if (index.row() >= m_recordset->rowCount())
            return QVariant();
        value = m_recordset->valueAt(index.row(), m_columns[index.column()].first);
    } catch (const EngineError &e) {
        emit engineError(e.number(), e.message());
        return QVariant();
    }
    // A boolean column shows only through its check state: a null or bool value gives Unchecked or
    // Checked and no text. A boolean field holding some other type falls through and shows as
    // text.
    if (fieldType(index.column()) == dbBoolean && (!value.isValid() || value.typeId() == QMetaType::Bool)) {
        if (role == Qt::CheckStateRole)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (role == Qt::CheckStateRole)
        return QVariant();
    // A null cell edits as an empty string, so the editor opens blank, but it displays nothing.
    if (!value.isValid())
        return role == Qt::EditRole ? QVariant(QString()) : QVariant();
    // Dates and numbers are formatted for the user in both the display and edit roles; for
    // example, an Int 3 goes through formatUserNumber(3.0). Only other values reach the display
    // hook, and only for the display role.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return formatUserDate(value.toDate());
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return formatUserNumber(value.toDouble());
    default:
        return role == Qt::DisplayRole && m_displayText ? m_displayText(value.toString()) : value.toString();
    }
}

void RecordsetModel::setDisplayText(std::function<QString(QStringView)> displayText)
{
    // The reset makes views re-read every cell with the new hook.
    beginResetModel();
    m_displayText = std::move(displayText);
    endResetModel();
}

bool RecordsetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!m_editable || !index.isValid() || !m_recordset || index.column() >= m_columns.size())
        return false;
    QVariant stored = value;
    if (role == Qt::CheckStateRole)
        stored = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    try {
        m_recordset->setValueAt(index.row(), m_columns[index.column()].first, stored);
    } catch (const EngineError &e) {
        emit engineError(e.number(), e.message());
        return false;
    }
    // All three roles are announced because one stored value feeds the text, the edit text and the
    // check state.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole, Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RecordsetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (m_editable) {
        // A yes/no cell is ticked, any other is typed into.
        if (index.column() < m_columns.size() && fieldType(index.column()) == dbBoolean)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant RecordsetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section].second;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void RecordsetModel::setRecordset(std::shared_ptr<Recordset> recordset)
{
    beginResetModel();
    m_recordset = std::move(recordset);
    // The cached types belong to the old recordset; clearing them makes fieldType ask the new one.
    m_types.fill(-1);
    endResetModel();
}

void RecordsetModel::refresh()
{
    // An empty reset changes no state, but views drop their cached rows and query rowCount and
    // data again.
    beginResetModel();
    endResetModel();
}

int RecordsetModel::currentRow() const
{
    if (!m_recordset || !m_recordset->isOpen())
        return -1;
    return m_recordset->AbsolutePosition();
}

void RecordsetModel::setCurrentRow(int row)
{
    if (!m_recordset || !m_recordset->isOpen())
        return;
    try {
        // A failure is reported only through engineError; the caller gets no result to check.
        m_recordset->setAbsolutePosition(row);
    } catch (const EngineError &e) {
        emit engineError(e.number(), e.message());
    }
}

}  // namespace store
