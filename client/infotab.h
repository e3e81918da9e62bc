// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>
#include <QString>

#include <cstdint>
#include <map>

class QGridLayout;
class QLabel;

namespace protocol {
struct TrafficRecord;
struct UserSite;
} // namespace protocol

namespace client {

/// "Unlimited" for a space limit of 0, else the number.
QString maxSpaceText(std::int32_t spaceLimit);
/// The Charges frame's caption: "Charges (Block Size: 1024 Bytes)".
QString chargeFrameCaption(std::int32_t blockSize);

/// The Info tab's frame: the site's charges, limits, dates and traffic.
class InfoTab : public QGroupBox {
    Q_OBJECT
public:
    explicit InfoTab(QWidget* parent = nullptr);

    /// The site's own facts (shown only when the site exists).
    void showSite(const protocol::UserSite& site, std::int64_t totalRemoteBytes);
    /// The traffic counts and the first hit.
    void showTraffic(const protocol::TrafficRecord& traffic);

    /// The value label of a name (`maxspace`, `HitsToday`, ...), for the window and its tests.
    QLabel* value(const QString& name) const;

private:
    QLabel* addValue(QGridLayout* grid, int row, const QString& name, const QString& caption);

    QGroupBox* m_chargeFrame;
    QLabel* m_disabledCaption = nullptr;
    std::map<QString, QLabel*> m_values;
};

} // namespace client
