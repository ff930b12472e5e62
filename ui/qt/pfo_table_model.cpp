/*
 * Answers Qt's table queries from the controller on each call and caches nothing. The owner's
 * change notices become the matching Qt signals.
 */
#include "ui/qt/pfo_table_model.h"

#include "ui/qt/message_boxes.h"

namespace qf {

int PFOTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows, so any valid parent gets none.
    return parent.isValid() ? 0 : int(controller_.RowCount());
}

int PFOTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant PFOTableModel::data(const QModelIndex& index, int role) const {
    // The tooltip gives the whole text of a cell too narrow for it.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole) || !index.isValid() ||
        size_t(index.row()) >= controller_.RowCount())
        return {};
    return ToQString(controller_.CellText(size_t(index.row()), index.column()));
}

QVariant PFOTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return ToQString(ColumnTitle(texts_, section));
}

void PFOTableModel::ResetRows() {
    // An empty reset is enough, since no rows are stored here; views then ask for every count and
    // cell afresh.
    beginResetModel();
    endResetModel();
}

void PFOTableModel::CellChanged(int row, int column) {
    const QModelIndex cell = index(row, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void PFOTableModel::Retitle() { emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1); }

}  // namespace qf
