// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

class QLabel;

namespace stats {

/// The About window `Aboutfrm` ("About..."): a picture, the client's version and credit lines.
class Aboutfrm : public QDialog {
    Q_OBJECT
public:
    Aboutfrm(const QString& clientVersion, QWidget* parent = nullptr);

    /// The first text line: "Worldgroup Client V" and the version.
    QString versionLine() const;

    void OKBUT_clicked();

private:
    QLabel* m_version = nullptr;
};

} // namespace stats
