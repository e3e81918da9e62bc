// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>

#include <functional>

namespace client {

/// Keeps a double click from starting a drag: a press may start dragging only when the last
/// button release on either pane is more than half a second old. One gate serves both panes.
class DragGate {
public:
    /// The clock in seconds; a monotonic one unless a test gives its own.
    explicit DragGate(std::function<double()> clock = {});

    static constexpr double MinSecondsSinceRelease = 0.5;

    void noteRelease() { m_lastRelease = m_clock(); }
    bool mayStartDrag() const { return m_clock() - m_lastRelease > MinSecondsSinceRelease; }

private:
    QElapsedTimer m_timer;
    std::function<double()> m_clock;
    double m_lastRelease = -1e9;
};

} // namespace client
