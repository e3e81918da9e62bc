// SPDX-License-Identifier: MIT
#include "panebuttons.h"

#include "fileoperations.h"

#include <QStringList>

namespace client {

// Works out what the button column offers for the active pane without touching a widget: plain
// facts go in, a full set of captions and enabled states comes out. The result starts as a copy of
// the previous one, so a field that no branch sets carries over. For that to work, each result has
// to be passed into the next call.
bool isEditableName(const QString& name) { return editClassOf(name) != EditClass::None; }

PaneButtons computePaneButtons(ButtonSide side, const PaneFacts& f, const PaneButtons& previous)
{
    PaneButtons b = previous;
    b.matchEnabled = !f.flatTree;
    // With two files selected, or a folder current, this is false and turns off Edit, Launch and
    // Rename in the local pane.
    const bool oneFile = f.selectedCount == 1 && !f.currentIsFolder;
    if (side == ButtonSide::Local) {
        b.localHighlighted = true;
        b.transferCaption = QStringLiteral("&Copy ->");
        b.delCaption = QStringLiteral("<- &Delete");
        b.renameCaption = QStringLiteral("<- &Rename");
        b.showCaption = QStringLiteral("<- &Launch");
        b.createDirCaption = QStringLiteral("<- C&reate Dir");
        b.transferEnabled = !f.outOfSpace;
        if (f.entryCurrent)
            b.transferEnabled = !f.currentIsFolder || (!f.outOfSpace && f.canCreateSubdirs);
        b.delEnabled = true;
        b.createDirEnabled = true;
        if (f.entryCurrent) {
            b.editEnabled = oneFile && isEditableName(f.currentText);
            b.showEnabled = oneFile && f.currentText.contains(u'.');
            b.renameEnabled = oneFile;
        }
    } else {
        b.localHighlighted = false;
        b.transferCaption = QStringLiteral("<- &Copy");
        b.delCaption = QStringLiteral("&Delete ->");
        b.renameCaption = QStringLiteral("&Rename ->");
        b.showCaption = QStringLiteral("&Browse ->");
        b.createDirCaption = QStringLiteral("C&reate Dir ->");
        b.transferEnabled = true;
        if (f.entryCurrent)
            b.delEnabled = !f.currentIsRoot;
        b.createDirEnabled = !f.outOfSpace && f.canCreateSubdirs;
        // The local branch leaves this alone when nothing is current, so after a switch from the
        // remote pane Edit stays off until a local entry is current.
        b.editEnabled = false;
        if (f.entryCurrent) {
            b.showEnabled = !f.currentIsFolder;
            b.renameEnabled = !f.currentIsFolder;
        }
    }
    return b;
}

} // namespace client
