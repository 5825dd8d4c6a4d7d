// The file list's table model.
#include "app/window/FileListModel.h"

#include <QFileInfo>

namespace lq {

// Gives the model a fixed object name, by which findChild can locate it.
TFileListModel::TFileListModel(QObject* parent) : QAbstractTableModel(parent) {
  setObjectName(QStringLiteral("fileListModel"));
}

int TFileListModel::rowCount(const QModelIndex& parent) const {
  // A flat table: only the invisible root has children, so any valid parent reports zero rows.
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TFileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant TFileListModel::data(const QModelIndex& index, int role) const {
  // Rejects indexes of other models, rows out of range and child indexes, so the vector subscript
  // below stays within m_rows.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return QVariant();
  const TRow& row = m_rows[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kColumnName:
        return QString::fromStdString(row.Item.Name);
      case kColumnLocation:
        return QString::fromStdString(row.Item.Location);
      case kColumnStatus:
        return QString::fromStdString(row.Item.Status);
      default:
        return QVariant();
    }
  }
  // The failure reason is a tool tip only when one is set; a row with an empty reason returns no
  // tool tip at all.
  if (role == Qt::ToolTipRole && !row.Reason.isEmpty()) return row.Reason;
  return QVariant();
}

QVariant TFileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
  switch (section) {
    case kColumnName:
      return QStringLiteral("Name");
    case kColumnLocation:
      return QStringLiteral("File Location");
    case kColumnStatus:
      return QStringLiteral("Status");
    default:
      return QVariant();
  }
}

Qt::ItemFlags TFileListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void TFileListModel::AppendFile(const QString& path) {
  // The new row goes at the end: with three rows it gets index 3, and views are told of the single
  // row 3..3 before the vector grows.
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  TRow added;
  // Name is the last path component, e.g. "/docs/a.pdf" gives "a.pdf"; Location keeps the whole
  // path as given.
  added.Item.Name = QFileInfo(path).fileName().toStdString();
  added.Item.Location = path.toStdString();
  added.Item.Status = kStatusReady;
  m_rows.push_back(std::move(added));
  endInsertRows();
}

bool TFileListModel::RemoveRow(int row) {
  // The bounds check comes before beginRemoveRows, which must only be told of a row that exists.
  if (row < 0 || row >= rowCount()) return false;
  beginRemoveRows(QModelIndex(), row, row);
  m_rows.erase(m_rows.begin() + row);
  endRemoveRows();
  return true;
}

void TFileListModel::Clear() {
  // An empty list skips the reset, so views see no model reset when nothing changes.
  if (m_rows.empty()) return;
  beginResetModel();
  m_rows.clear();
  endResetModel();
}

void TFileListModel::SetStatus(int row, const QString& status, const QString& reason) {
  if (row < 0 || row >= rowCount()) return;
  TRow& target = m_rows[static_cast<std::size_t>(row)];
  target.Item.Status = status.toStdString();
  target.Reason = reason;
  // Every column of the row is reported, as the tool tip applies to each cell; the roles limit the
  // update to display text and tool tip.
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1), {Qt::DisplayRole, Qt::ToolTipRole});
}

// Copies each row's item and drops the failure reasons; the order matches the view, so index i
// here is row i in the list.
std::vector<BatchItem> TFileListModel::Items() const {
  std::vector<BatchItem> items;
  items.reserve(m_rows.size());
  for (const TRow& row : m_rows)
    items.push_back(row.Item);
  return items;
}

}  // namespace lq
