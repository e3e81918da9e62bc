// SPDX-License-Identifier: MIT
#pragma once

#include "picture.h"

#include <QIcon>
#include <QString>

#include <map>

namespace client {

/// The pictures of both file panes: the desktop's icon theme where it has a fitting icon, the
/// program's own artwork otherwise, so that no category is ever drawn blank.
class PictureSet {
public:
    PictureSet();

    /// The icon of a category (never null).
    QIcon icon(Picture picture) const;
    /// The shipped artwork of a category, as a resource path.
    static QString artwork(Picture picture);

private:
    std::map<Picture, QIcon> m_icons;
};

} // namespace client
