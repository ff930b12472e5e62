#pragma once
// The PFO list as Qt sees it: rows and cells read straight from the controller, redrawn only
// where the controller says something changed.

#include <QAbstractTableModel>

#include "ui/main_window.h"

namespace qf {

class PFOTableModel : public QAbstractTableModel {
  public:
    PFOTableModel(const MainWindowController& controller, const TextCatalog& texts)
        : controller_(controller), texts_(texts) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Rows were added, removed or reordered.
    void ResetRows();
    // One cell only: the view repaints that cell, and nothing when it is out of sight.
    void CellChanged(int row, int column);
    // The column titles, after a change of language.
    void Retitle();

  private:
    const MainWindowController& controller_;
    const TextCatalog& texts_;
};

}  // namespace qf
