// SPDX-License-Identifier: MIT
#include "client/panebuttons.h"

#include <gtest/gtest.h>

namespace client {
namespace {

// Checks computePaneButtons, which turns a side, the facts about a pane and the previous button
// state into a new button state, so no window is needed. The helper all builds a previous state
// with seven enable flags set alike, and current builds the facts for one current entry. The tests
// alter a few facts and compare the result. Because the previous state is an argument, a case run
// from both all(false) and all(true) shows whether a flag is computed or merely carried over.
PaneButtons all(bool on)
{
    PaneButtons b;
    b.transferEnabled = b.matchEnabled = b.delEnabled = b.editEnabled = b.renameEnabled = b.showEnabled =
        b.createDirEnabled = on;
    return b;
}

// Grants the right to create directories, so a test that wants the restriction has to switch it
// off. Facts not set here, such as outOfSpace, currentIsRoot and flatTree, keep the defaults of
// PaneFacts.
PaneFacts current(const char* text, bool folder, int selected = 1)
{
    PaneFacts f;
    f.entryCurrent = true;
    f.currentText = QString::fromLatin1(text);
    f.currentIsFolder = folder;
    f.selectedCount = selected;
    f.canCreateSubdirs = true;
    return f;
}

// Empty facts and an empty previous state suffice here, because the captions depend on the side
// alone. The copy arrow points to the target pane, the other arrows to the pane acted on.
TEST(SetPaneButtons, CaptionsAndHeaderFollowTheSide)
{
    const PaneButtons local = computePaneButtons(ButtonSide::Local, {}, {});
    EXPECT_TRUE(local.localHighlighted);
    EXPECT_EQ(local.transferCaption, QStringLiteral("&Copy ->"));
    EXPECT_EQ(local.delCaption, QStringLiteral("<- &Delete"));
    EXPECT_EQ(local.renameCaption, QStringLiteral("<- &Rename"));
    EXPECT_EQ(local.showCaption, QStringLiteral("<- &Launch"));
    EXPECT_EQ(local.createDirCaption, QStringLiteral("<- C&reate Dir"));
    const PaneButtons remote = computePaneButtons(ButtonSide::Remote, {}, {});
    EXPECT_FALSE(remote.localHighlighted);
    EXPECT_EQ(remote.transferCaption, QStringLiteral("<- &Copy"));
    EXPECT_EQ(remote.delCaption, QStringLiteral("&Delete ->"));
    EXPECT_EQ(remote.renameCaption, QStringLiteral("&Rename ->"));
    EXPECT_EQ(remote.showCaption, QStringLiteral("&Browse ->"));
    EXPECT_EQ(remote.createDirCaption, QStringLiteral("C&reate Dir ->"));
}

TEST(SetPaneButtons, CopyToTheSiteOverTheSpaceLimit)
{
    struct Case {
        const char* what;
        bool entry, folder, outOfSpace, canCreate;
        bool enabled;
    };
    // A folder needs both free space and the right to create directories. A single file stays
    // enabled even over the limit, and with nothing current only the space counts.
    const Case cases[] = {
        {"a single file over the limit", true, false, true, true, true},
        {"a directory over the limit", true, true, true, true, false},
        {"a directory within the limit", true, true, false, true, true},
        {"a directory without the right to create one", true, true, false, false, false},
        {"nothing current over the limit", false, false, true, true, false},
        {"nothing current within the limit", false, false, false, false, true},
    };
    for (const Case& c : cases) {
        PaneFacts f = c.entry ? current(c.folder ? "SUB" : "A.HTM", c.folder) : PaneFacts{};
        f.outOfSpace = c.outOfSpace;
        // Overwrites the true that current() put there, so the column of the table decides.
        f.canCreateSubdirs = c.canCreate;
        // Both previous states must give the same answer, which proves that this flag is
        // recomputed and not kept.
        for (const bool before : {false, true})
            EXPECT_EQ(computePaneButtons(ButtonSide::Local, f, all(before)).transferEnabled, c.enabled) << c.what;
    }
}

TEST(SetPaneButtons, LocalFileButtonsNeedOneFileOfTheRightKind)
{
    struct Case {
        const char* text;
        bool folder;
        int selected;
        bool edit, show, rename;
    };
    // PROG.EXE can be launched but not edited, README has no extension and allows neither, and two
    // selected files or a folder turn off all three.
    const Case cases[] = {
        {"PAGE.HTM", false, 1, true, true, true},   {"page.htm", false, 1, true, true, true},
        {"PROG.EXE", false, 1, false, true, true},  {"README", false, 1, false, false, true},
        {"PAGE.HTM", false, 2, false, false, false}, {"SUB", true, 1, false, false, false},
    };
    for (const Case& c : cases) {
        const PaneButtons b = computePaneButtons(ButtonSide::Local, current(c.text, c.folder, c.selected), all(true));
        EXPECT_EQ(b.editEnabled, c.edit) << c.text << c.selected;
        EXPECT_EQ(b.showEnabled, c.show) << c.text << c.selected;
        EXPECT_EQ(b.renameEnabled, c.rename) << c.text << c.selected;
        EXPECT_TRUE(b.delEnabled);
        EXPECT_TRUE(b.createDirEnabled);
    }
}

TEST(SetPaneButtons, RemoteRootCannotBeDeletedAndEditIsLocalOnly)
{
    PaneFacts root = current("HOST", true);
    root.currentIsRoot = true;
    // Starts from all flags on, so each false below was computed; the file case further down
    // starts from all off for the opposite reason.
    const PaneButtons onRoot = computePaneButtons(ButtonSide::Remote, root, all(true));
    EXPECT_FALSE(onRoot.delEnabled);
    EXPECT_FALSE(onRoot.editEnabled);
    EXPECT_FALSE(onRoot.showEnabled);
    EXPECT_FALSE(onRoot.renameEnabled);
    EXPECT_TRUE(onRoot.transferEnabled);
    const PaneButtons onFile = computePaneButtons(ButtonSide::Remote, current("A.HTM", false), all(false));
    EXPECT_TRUE(onFile.delEnabled);
    EXPECT_TRUE(onFile.showEnabled);
    EXPECT_TRUE(onFile.renameEnabled);

    PaneFacts full = current("A.HTM", false);
    full.outOfSpace = true;
    EXPECT_FALSE(computePaneButtons(ButtonSide::Remote, full, all(true)).createDirEnabled);
    // Space is given back before the right is taken away, so each condition alone is seen to
    // disable Create Dir.
    full.outOfSpace = false;
    full.canCreateSubdirs = false;
    EXPECT_FALSE(computePaneButtons(ButtonSide::Remote, full, all(true)).createDirEnabled);
    full.flatTree = true;
    EXPECT_FALSE(computePaneButtons(ButtonSide::Remote, full, all(true)).matchEnabled);
}

TEST(SetPaneButtons, WithNothingCurrentTheEntryButtonsKeepTheirState)
{
    for (const bool before : {false, true}) {
        for (const ButtonSide side : {ButtonSide::Local, ButtonSide::Remote}) {
            // Default facts have no current entry. Delete is compared for the site only and Edit
            // for the local side only, since the site forces Edit off even from a true start.
            const PaneButtons b = computePaneButtons(side, {}, all(before));
            EXPECT_EQ(b.renameEnabled, before);
            EXPECT_EQ(b.showEnabled, before);
            if (side == ButtonSide::Local)
                EXPECT_EQ(b.editEnabled, before);
            else
                EXPECT_EQ(b.delEnabled, before);
        }
    }
}

} // namespace
} // namespace client
