// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QPaintDevice>
#include <QSize>

#include <memory>

namespace stats {

class WmfPaintEngine;

/// A paint device that records what is painted on it as a Windows metafile: a placeable header
/// (key, bounding box, units per inch, checksum), the metafile header, then pens, brushes and fonts
/// as objects and lines, polygons, rectangles and text as records. One logical unit is one pixel
/// at 96 dots per inch. Pictures are not recorded.
class WmfWriter : public QPaintDevice {
public:
    explicit WmfWriter(QSize size);
    ~WmfWriter() override;

    /// The finished file; valid once the painter has ended.
    QByteArray data() const;

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QSize m_size;
    std::unique_ptr<WmfPaintEngine> m_engine;
};

} // namespace stats
