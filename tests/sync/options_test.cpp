// SPDX-License-Identifier: MIT
#include "sync/ignorerules.h"
#include "sync/options.h"
#include "sync/report.h"

#include <gtest/gtest.h>

namespace lmsync {
namespace {

// Exercises the parts of the sync tool that turn one value into another: arguments into options, a
// typed remote folder into its canonical form, a path and patterns into a yes or no, and an action
// into its report lines. Each test feeds literal input and compares the returned value, so the
// tests share no state and run in any order. Most are tables walked by one loop, where a new rule
// is covered by adding a row. A parse is judged by its error text first, and the options are read
// only when that text is empty.
TEST(Options, CommandLinesThatCannotRunSayWhy)
{
    struct Case {
        QStringList args;
        const char* error; ///< a part of the message
    };
    // Each row breaks one rule. push takes one or two folders, so none and three both end in the
    // usage text, while pull needs both of its folders. A trailing --exclude has no argument left
    // to take as its value. The last row shows that a remote folder with a parent step is turned
    // down while parsing, before a transfer could start.
    const Case cases[] = {
        {{}, "name a command"},
        {{QStringLiteral("push")}, "usage: lmsync [OPTIONS] push LOCAL_DIR [REMOTE_DIR]"},
        {{QStringLiteral("push"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, "usage"},
        {{QStringLiteral("pull"), QStringLiteral("\\X")}, "pull REMOTE_DIR LOCAL_DIR"},
        {{QStringLiteral("sync"), QStringLiteral("a")}, "unknown command \"sync\""},
        {{QStringLiteral("pull"), QStringLiteral("--delete"), QStringLiteral("x"), QStringLiteral("y")}, "--delete goes with push only"},
        {{QStringLiteral("-j"), QStringLiteral("0"), QStringLiteral("push"), QStringLiteral("a")}, "--jobs takes a number from 1 to 64"},
        {{QStringLiteral("--jobs=many"), QStringLiteral("push"), QStringLiteral("a")}, "--jobs takes a number"},
        {{QStringLiteral("push"), QStringLiteral("a"), QStringLiteral("--exclude")}, "--exclude needs a value"},
        {{QStringLiteral("--password"), QStringLiteral("hunter2"), QStringLiteral("info")}, "never given on the command line"},
        {{QStringLiteral("--password=hunter2"), QStringLiteral("info")}, "never given on the command line"},
        {{QStringLiteral("--frobnicate"), QStringLiteral("info")}, "unknown option --frobnicate"},
        {{QStringLiteral("--json=yes"), QStringLiteral("info")}, "--json takes no value"},
        {{QStringLiteral("push"), QStringLiteral("a"), QStringLiteral("/docs/../x")}, "cannot name a folder of the site"},
    };
    for (const Case& c : cases) {
        const Parsed p = parseArguments(c.args);
        // The arguments and the actual message are printed because a failure inside the loop would
        // otherwise not tell which row it came from.
        EXPECT_TRUE(p.error.contains(QString::fromUtf8(c.error))) << c.args.join(u' ').toStdString() << " -> "
                                                                   << p.error.toStdString();
    }
}

TEST(Options, GlobalAndCommandOptionsMayComeInAnyOrder)
{
    // Options stand before the command, between its two folders and after them, so the parser must
    // collect folders by position while it picks the options out. Values come both as a separate
    // argument and after an equals sign.
    const Parsed p = parseArguments({QStringLiteral("--server"), QStringLiteral("example.org:7300"), QStringLiteral("push"),
                                     QStringLiteral("-n"), QStringLiteral("site"), QStringLiteral("/docs/"), QStringLiteral("--delete"),
                                     QStringLiteral("-j"), QStringLiteral("3"), QStringLiteral("--exclude=*.tmp"),
                                     QStringLiteral("--exclude"), QStringLiteral("drafts/"), QStringLiteral("--user"),
                                     QStringLiteral("alice")});
    // Stops here when the parse failed, so that its message is reported instead of a run of wrong
    // option values.
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    EXPECT_EQ(p.options.command, Options::Command::Push);
    EXPECT_EQ(p.options.server, QStringLiteral("example.org:7300"));
    // The user name is folded to upper case by the parser, alice becoming ALICE.
    EXPECT_EQ(p.options.user, QStringLiteral("ALICE"));
    EXPECT_TRUE(p.options.dryRun);
    EXPECT_TRUE(p.options.deleteExtra);
    EXPECT_EQ(p.options.jobs, 3);
    // A repeated --exclude adds to the list instead of replacing it, whichever way its value is
    // written, and the order given is kept.
    EXPECT_EQ(p.options.excludes, (QStringList{QStringLiteral("*.tmp"), QStringLiteral("drafts/")}));
    EXPECT_EQ(p.options.localDir, QStringLiteral("site"));
    // Compared after conversion, so this check does not depend on the spelling in which remoteDir
    // is held.
    EXPECT_EQ(remoteFolderOf(p.options.remoteDir), QStringLiteral("\\DOCS\\"));
}

// Eight in flight kept the embedded server's rounds of disk flushes small: a first push of 10,000
// small files took twice as long as the window's copy with its 32.
TEST(Options, APushWithoutJobsKeepsAsManyTransfersInFlightAsTheWindow)
{
    const Parsed p = parseArguments({QStringLiteral("push"), QStringLiteral("site")});
    ASSERT_TRUE(p.error.isEmpty()) << p.error.toStdString();
    // The number is written out so that a changed default shows up here.
    EXPECT_EQ(p.options.jobs, 32);
}

TEST(Options, RemoteFoldersTakeEitherSeparatorAndStartAtTheRoot)
{
    struct Case {
        const char* given;
        const char* folder;
    };
    // The result starts and ends with a backslash and is in upper case. Empty input and a lone
    // separator both mean the root, and a trailing separator that is already there is not doubled.
    const Case cases[] = {{"", "\\"},           {"\\", "\\"},           {"/", "\\"},
                          {"docs", "\\DOCS\\"}, {"/docs/sub", "\\DOCS\\SUB\\"}, {"\\DOCS\\Sub\\", "\\DOCS\\SUB\\"}};
    for (const Case& c : cases)
        EXPECT_EQ(remoteFolderOf(QString::fromUtf8(c.given)), QString::fromUtf8(c.folder)) << c.given;
    // A parent step or a colon yields no folder at all instead of a cleaned-up one, so a caller
    // has to test the result before using it.
    EXPECT_FALSE(remoteFolderOf(QStringLiteral("a/../b")));
    EXPECT_FALSE(remoteFolderOf(QStringLiteral("a:b")));
}

TEST(IgnoreRules, PatternsAreReadAsGitignoreReadsThem)
{
    struct Case {
        QStringList lines;
        const char* path;
        // Whether the path names a folder, which decides patterns ending in a slash: build/
        // ignores the folder build but not a file of that name.
        bool folder;
        bool ignored;
    };
    const Case cases[] = {
        {{QStringLiteral("*.tmp")}, "a.tmp", false, true},
        {{QStringLiteral("*.tmp")}, "deep/down/a.tmp", false, true},
        {{QStringLiteral("*.tmp")}, "a.tmp.htm", false, false},
        {{QStringLiteral("/top.htm")}, "top.htm", false, true},
        {{QStringLiteral("/top.htm")}, "sub/top.htm", false, false},
        {{QStringLiteral("docs/*.htm")}, "docs/a.htm", false, true},
        {{QStringLiteral("docs/*.htm")}, "docs/sub/a.htm", false, false},
        {{QStringLiteral("docs/**/*.htm")}, "docs/sub/deeper/a.htm", false, true},
        {{QStringLiteral("**/cache")}, "x/y/cache", true, true},
        {{QStringLiteral("build/")}, "build", true, true},
        {{QStringLiteral("build/")}, "build", false, false},
        {{QStringLiteral("build/")}, "src/build", true, true},
        {{QStringLiteral("*.htm"), QStringLiteral("!keep.htm")}, "keep.htm", false, false},
        {{QStringLiteral("*.htm"), QStringLiteral("!keep.htm")}, "other.htm", false, true},
        {{QStringLiteral("# *.htm"), QStringLiteral("")}, "a.htm", false, false},
        {{QStringLiteral("\\#hash")}, "#hash", false, true},
        {{QStringLiteral("?.gif")}, "a.gif", false, true},
        {{QStringLiteral("?.gif")}, "ab.gif", false, false},
        {{QStringLiteral("[ab].gif")}, "b.gif", false, true},
        {{QStringLiteral("[!ab].gif")}, "b.gif", false, false},
        {{QStringLiteral("a+b(1).htm")}, "a+b(1).htm", false, true},
        {{QStringLiteral("*.htm   ")}, "a.htm", false, true},
        // The site's names are upper case: a left-out file's site copy is kept by --delete.
        {{QStringLiteral("*.bak")}, "OLD.BAK", false, true},
        {{QStringLiteral("/drafts/")}, "DRAFTS", true, true},
    };
    for (const Case& c : cases) {
        // A new rule set for each row, since patterns left over from an earlier one, such as
        // *.htm, would decide later rows.
        IgnoreRules rules;
        // Lines go in as written because a later one can overrule an earlier one: *.htm catches
        // keep.htm, then !keep.htm lets it through again.
        for (const QString& l : c.lines)
            rules.add(l);
        EXPECT_EQ(rules.ignored(QString::fromUtf8(c.path), c.folder), c.ignored)
            << c.lines.join(QStringLiteral(" | ")).toStdString() << " on " << c.path;
    }
}

// The lines scripts read: each action's plain line and its JSON object.
TEST(Report, EachActionHasItsPlainLineAndItsJsonObject)
{
    using K = Action::Kind;
    struct Case {
        Action action;
        const char* plain;
        const char* json;
    };
    // Finished actions pad their verb to seven characters so that the paths line up; dry runs say
    // "would" instead. Copy, skip and delete name the site's path, refuse and fail the local one
    // with the reason. The JSON object carries all its keys even when a value is empty, in
    // alphabetical order and with backslashes doubled.
    const Case cases[] = {
        {{K::Copy, QStringLiteral("site/docs/index.htm"), QStringLiteral("\\DOCS\\INDEX.HTM"), 4096, {}, false},
         "copied  \\DOCS\\INDEX.HTM  4096",
         R"({"action":"copy","bytes":4096,"dry_run":false,"local":"site/docs/index.htm","reason":"","remote":"\\DOCS\\INDEX.HTM"})"},
        {{K::Copy, QStringLiteral("site/a.htm"), QStringLiteral("\\A.HTM"), 3, {}, true}, "would copy \\A.HTM  3",
         R"({"action":"copy","bytes":3,"dry_run":true,"local":"site/a.htm","reason":"","remote":"\\A.HTM"})"},
        {{K::Skip, QStringLiteral("site/a.htm"), QStringLiteral("\\A.HTM"), 3, {}, false}, "skipped \\A.HTM (up to date)",
         nullptr},
        {{K::Refuse, QStringLiteral("site/long-name.html"), QStringLiteral("\\LONG-NAME.HTML"), 1, QStringLiteral("why"), false},
         "refused site/long-name.html: why", nullptr},
        {{K::Delete, {}, QStringLiteral("\\OLD.HTM"), 0, {}, false}, "deleted \\OLD.HTM",
         R"({"action":"delete","bytes":0,"dry_run":false,"local":"","reason":"","remote":"\\OLD.HTM"})"},
        {{K::Delete, {}, QStringLiteral("\\OLD.HTM"), 0, {}, true}, "would delete \\OLD.HTM", nullptr},
        {{K::Fail, QStringLiteral("site/x.htm"), QStringLiteral("\\X.HTM"), 0, QStringLiteral("it cannot be read"), false},
         "failed  site/x.htm: it cannot be read", nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Report::plainLine(c.action), QString::fromUtf8(c.plain));
        // Rows with a null object check the plain line only.
        if (c.json) {
            EXPECT_EQ(Report::jsonLine(c.action), QString::fromUtf8(c.json));
        }
    }
}

} // namespace
} // namespace lmsync
