// SPDX-License-Identifier: MIT
#include "draggate.h"

namespace client {

// Without a caller's clock, times come from an elapsed timer started here, in seconds.
DragGate::DragGate(std::function<double()> clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        m_timer.start();
        m_clock = [this] { return static_cast<double>(m_timer.elapsed()) / 1000.0; };
    }
}

} // namespace client
