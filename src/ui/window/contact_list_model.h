#pragma once
// The contact list's rows as a two-column table: "All Contacts" (record title) and "Position"
// (record number). The first column's header text can be changed.

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractTableModel>
#include <QString>

#include "search/contact_list_port.h"

namespace tw::ui {

class ContactListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ContactListModel(QObject* parent = nullptr);
    ~ContactListModel() override;
    ContactListModel(const ContactListModel&) = delete;
    ContactListModel& operator=(const ContactListModel&) = delete;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces every row in one reset. The rows replaced are let go of on a thread of their
    // own: the last rows of a table that was built again hold all of its old text, and giving
    // that back to the system takes long.
    void replaceRows(ListRows rows);
    // Inserts a row before `index`, or appends when `index` is past the end.
    void insertRow(int index, std::string title);
    void deleteRow(int index);
    void setTitle(int index, std::string title);
    void setPosition(int index, std::int32_t position);
    std::int32_t position(int index) const;
    // The column-1 text of row `index` as set (in-memory UTF-8); empty for a row that does not
    // exist.
    std::string title(int index) const;
    void setHeaderText(const QString& text);

private:
    bool valid(int index) const;

    ListRows rows_;
    QString header_;
    // Destroys the rows last replaced (joined before the next one starts, and at the end).
    std::thread release_;
};

}  // namespace tw::ui
