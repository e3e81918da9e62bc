// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace client {

/// What the button column's states depend on, for the pane being made active.
struct PaneFacts {
    bool entryCurrent = false;  ///< the pane's list has a current entry
    int selectedCount = 0;
    bool currentIsFolder = false;
    bool currentIsRoot = false; ///< remote pane: the current entry is the site's root
    QString currentText;
    bool outOfSpace = false;    ///< the site exceeds its space limit
    bool canCreateSubdirs = false;
    bool flatTree = false;
};

/// Captions, enabled states and header highlight of the button column and the two pane headers.
struct PaneButtons {
    bool localHighlighted = false; ///< LocalDirectory blue on white, RemoteDir in system colours
    QString transferCaption, delCaption, renameCaption, showCaption, createDirCaption;
    bool transferEnabled = true;
    bool matchEnabled = true;
    bool delEnabled = true;
    bool editEnabled = true;
    bool renameEnabled = true;
    bool showEnabled = true;
    bool createDirEnabled = true;

    friend bool operator==(const PaneButtons&, const PaneButtons&) = default;
};

/// The side whose buttons SetPaneButtons sets.
enum class ButtonSide : int { Local = 0, Remote = 1 };

/// SetPaneButtons as data: the states for a side. Buttons whose state hangs on a current entry keep
/// their previous state when the pane has none.
PaneButtons computePaneButtons(ButtonSide side, const PaneFacts& facts, const PaneButtons& previous);

/// True for a file whose last four characters name a kind that has an editor (any letter case).
bool isEditableName(const QString& name);

} // namespace client
