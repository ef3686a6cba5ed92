#include "ui/window/contact_list_model.h"

#include <string_view>
#include <system_error>
#include <utility>

#include "common/local_time.h"
#include "common/text_encoding.h"
#include "ui/shared/text_convert.h"

namespace tw::ui {

namespace {

constexpr int kTitleColumn = 0;
constexpr int kPositionColumn = 1;
// The most of a title a row draws: far more than any column shows, and little enough that
// shortening it to the column's width stays cheap for a title of megabytes.
constexpr std::size_t kShownTitleBytes = 4096;

}  // namespace

ContactListModel::ContactListModel(QObject* parent)
    : QAbstractTableModel(parent), header_(QStringLiteral("All Contacts")) {}

int ContactListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ContactListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || !valid(index.row())) {
        return {};
    }
    const auto row = static_cast<size_t>(index.row());
    if (index.column() == kTitleColumn) {
        // One line per row: line breaks inside a row's text are not drawn.
        // One byte past the part drawn tells whether the cut splits a character.
        const std::string_view start = rows_.titleStart(row, kShownTitleBytes + 1);
        QString title = fromText8(start.substr(0, utf8CutPoint(start, kShownTitleBytes)));
        title.remove(u'\r');
        title.remove(u'\n');
        return title;
    }
    // A row whose number has not been set yet shows nothing in this column.
    const std::int32_t position = rows_.position(row);
    return position == 0 ? QString() : QString::fromStdString(numberText(position));
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section == kTitleColumn) {
        return header_;
    }
    if (section == kPositionColumn) {
        return QStringLiteral("Position");
    }
    return {};
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

ContactListModel::~ContactListModel() {
    if (release_.joinable()) {
        release_.join();
    }
}

void ContactListModel::replaceRows(ListRows rows) {
    beginResetModel();
    ListRows old = std::exchange(rows_, std::move(rows));
    endResetModel();
    if (release_.joinable()) {
        release_.join();
    }
    try {
        release_ =
            std::thread([gone = std::move(old)]() mutable { ListRows dropped(std::move(gone)); });
    } catch (const std::system_error&) {
        // No thread to be had: the rows were let go of here.
    }
}

void ContactListModel::insertRow(int index, std::string title) {
    if (index < 0) {
        return;
    }
    const int at = index > rowCount() ? rowCount() : index;
    beginInsertRows(QModelIndex(), at, at);
    rows_.insert(static_cast<size_t>(at), title, 0);
    endInsertRows();
}

void ContactListModel::deleteRow(int index) {
    if (!valid(index)) {
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    rows_.erase(static_cast<size_t>(index));
    endRemoveRows();
}

void ContactListModel::setTitle(int index, std::string title) {
    if (!valid(index)) {
        return;
    }
    rows_.setTitle(static_cast<size_t>(index), title);
    const QModelIndex cell = this->index(index, kTitleColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void ContactListModel::setPosition(int index, std::int32_t position) {
    if (!valid(index)) {
        return;
    }
    rows_.setPosition(static_cast<size_t>(index), position);
    const QModelIndex cell = this->index(index, kPositionColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

std::int32_t ContactListModel::position(int index) const {
    return valid(index) ? rows_.position(static_cast<size_t>(index)) : 0;
}

std::string ContactListModel::title(int index) const {
    return valid(index) ? std::string(rows_.title(static_cast<size_t>(index))) : std::string();
}

void ContactListModel::setHeaderText(const QString& text) {
    header_ = text;
    emit headerDataChanged(Qt::Horizontal, kTitleColumn, kTitleColumn);
}

bool ContactListModel::valid(int index) const {
    return index >= 0 && index < static_cast<int>(rows_.size());
}

}  // namespace tw::ui
