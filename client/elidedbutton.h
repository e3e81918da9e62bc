// SPDX-License-Identifier: MIT
#pragma once

#include <QPushButton>

namespace client {

/// A push button whose caption is drawn elided in the middle when the button is too narrow for it;
/// text() stays the whole caption, which is also the tooltip.
class ElidedButton : public QPushButton {
    Q_OBJECT
public:
    explicit ElidedButton(const QString& name, QWidget* parent = nullptr);

    /// Sets the caption and its tooltip.
    void setCaption(const QString& caption);
    /// The caption as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace client
