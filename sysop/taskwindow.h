// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

namespace sysop {

struct SysopContext;

/// A window the main window opens while it hides itself: placed under its key when it opens
/// (centred over `centreOver` when it has none), placement saved when it closes, then `closed`.
class TaskWindow : public QWidget {
    Q_OBJECT
public:
    TaskWindow(SysopContext& ctx, const QString& objectName, const QString& caption, const QString& placementKey,
               QWidget* centreOver = nullptr);

    /// Places and shows the window.
    void open();

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    SysopContext& m_ctx;

private:
    QString m_placementKey;
    QWidget* m_centreOver = nullptr;
    bool m_closed = false;
};

} // namespace sysop
