// The file list's rows as a table model: Name, File Location and Status.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

#include "app/BatchTypes.h"

namespace lq {

class TFileListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kColumnName, kColumnLocation, kColumnStatus, kColumnCount };

  explicit TFileListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Appends a row for the file at the path: Name is its file name, Status "Ready".
  void AppendFile(const QString& path);
  // Removes a row; false when there is no such row.
  bool RemoveRow(int row);
  void Clear();
  // Sets a row's Status; reason is the tool tip of a "Failed." row (empty
  // otherwise). Ignored for a row that does not exist.
  void SetStatus(int row, const QString& status, const QString& reason);

  const BatchItem& Item(int row) const { return m_rows[static_cast<std::size_t>(row)].Item; }
  QString FailureReason(int row) const { return m_rows[static_cast<std::size_t>(row)].Reason; }
  // The rows in display order, as a run takes them.
  std::vector<BatchItem> Items() const;

 private:
  struct TRow {
    BatchItem Item;
    QString Reason;
  };

  std::vector<TRow> m_rows;
};

}  // namespace lq
