// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace host {

/// The invisible control a window owns to receive the host's notifications. The host calls
/// deliver() on the GUI thread; the window's handler is connected to notified().
class CallbackControl : public QObject {
    Q_OBJECT
public:
    explicit CallbackControl(const QString& name, QObject* parent = nullptr);

    /// Raises the control's one event with a text.
    void deliver(const QString& text);

signals:
    void notified(const QString& text);
};

} // namespace host
