// SPDX-License-Identifier: MIT
#pragma once

#include "taskwindow.h"

#include <QStringList>

#include <functional>
#include <string_view>

class QPushButton;
class QTreeWidget;

namespace sysop {

/// "Multi Homing Setup" (`Hostsfrm`) and "Directories" (`DirFrm`): one table's rows in columns,
/// edited with an entry dialog and sent back whole on Save.
class TableForm : public TaskWindow {
    Q_OBJECT
public:
    /// How the two windows differ.
    struct Kind {
        QString objectName, caption, placementKey, listName;
        QStringList headings;
        QString emptyRow;
        std::string_view request;
        std::function<QStringList(const SysopContext&)> rows;
        std::function<void(SysopContext&)> reload;
        /// Runs the entry dialog on `row`; Save changes it, Cancel leaves it.
        std::function<void(SysopContext&, QWidget* owner, QString& row)> ask;
        /// Asked before the rows are sent; false keeps the window open and sends nothing.
        std::function<bool(SysopContext&, const QStringList& rows)> confirmSave;
    };

    static TableForm* hosts(SysopContext& ctx);
    static TableForm* directories(SysopContext& ctx);

    TableForm(SysopContext& ctx, Kind kind);

    /// The rows as the list holds them now (fields joined by TABs).
    QStringList rows() const;

private:
    void appendRow(const QString& row);
    void setRow(int index, const QString& row);
    void list_selectionChanged();
    void addbut_clicked();
    void editbut_clicked();
    void delbut_clicked();
    void savbut_clicked();
    void cancbut_clicked();

    Kind m_kind;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace sysop
