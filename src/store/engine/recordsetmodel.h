#pragma once
// The data control of the grids: a table model over a recordset, showing chosen fields
// under their captions. The grid's current row and the recordset's current row are one.

#include "store/engine/engine.h"

#include <QAbstractTableModel>

#include <functional>
#include <memory>
#include <utility>

namespace store {

class RecordsetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using ColumnList = QList<std::pair<QString, QString>>;  // (field name, caption)

    RecordsetModel(std::shared_ptr<Recordset> recordset, ColumnList columns, bool editable,
                   QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    std::shared_ptr<Recordset> recordset() const { return m_recordset; }
    void setRecordset(std::shared_ptr<Recordset> recordset);
    void refresh();
    QString fieldName(int column) const;
    bool isEditable() const { return m_editable; }
    // What a text cell shows of its value (the display role; editing gets the value as
    // stored): the windows give testoVisibile, which leaves out the invisible characters
    // that would turn a row around. None: the value as it is.
    void setDisplayText(std::function<QString(QStringView)> displayText);

    // The recordset's current row as a grid row (-1 for none) and back.
    int currentRow() const;
    void setCurrentRow(int row);

signals:
    // An engine failure while reading or writing a cell; the model shows nothing itself.
    void engineError(int number, const QString &message) const;

private:
    int fieldType(int column) const;

    std::shared_ptr<Recordset> m_recordset;
    ColumnList m_columns;
    bool m_editable;
    mutable QList<int> m_types;  // field type of each column, -1 until known
    std::function<QString(QStringView)> m_displayText;
};

}  // namespace store
