// SPDX-License-Identifier: MIT
#pragma once

#include "stats/mainform.h"
#include "stats/statchart.h"

#include "host/testing/scripteddialogkit.h"
#include "host/testing/scriptedhost.h"
#include "protocol/requests.h"
#include "protocol/statrecord.h"

#include <QDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace stats::testing {

/// Writes a Long of a statistics record at an offset worked out by hand from the layout.
inline void putLong(std::string& record, std::size_t offset, std::int32_t v)
{
    // The unsigned copy makes the shifts plain bit moves for negative values too. The low byte
    // goes first: 1024 is stored as 00 04 00 00, and -1 as four FF bytes.
    const auto u = static_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i)
        record[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

// Each day is a row of twelve Longs, and month and day count from 1. A table takes 4 * 12 * 31 =
// 1488 bytes, so hits from 79 end at 1567, where bytes begin, and those end at 3055, where credits
// begin.
inline std::size_t hitsOffset(int month, int day) { return 79 + 4 * static_cast<std::size_t>(12 * (day - 1) + (month - 1)); }
inline std::size_t bytesOffset(int month, int day) { return 1567 + 4 * static_cast<std::size_t>(12 * (day - 1) + (month - 1)); }
inline std::size_t creditsOffset(int month, int day) { return 3055 + 4 * static_cast<std::size_t>(12 * (day - 1) + (month - 1)); }

/// A statistics record with every value -1 (no day) and the privileged flag given.
inline std::string emptyRecord(bool privileged)
{
    // Zero would count as a real value for a day, so the three tables are overwritten with -1
    // afterwards.
    std::string r(protocol::StatRecord::size, '\0');
    for (int m = 1; m <= 12; ++m)
        for (int d = 1; d <= 31; ++d)
            for (std::size_t o : {hitsOffset(m, d), bytesOffset(m, d), creditsOffset(m, d)})
                putLong(r, o, -1);
    // Both bytes are set alike, so the flag reads as a 16-bit -1 or 0 in either byte order.
    r[0] = r[1] = privileged ? '\xFF' : '\0';
    return r;
}

/// Month flags (0 = January) as a ChartSettings record, with chart types.
inline protocol::ChartSettings settingsWith(std::initializer_list<int> months, int hitType = 0, int byteType = 0,
                                            int creditType = 0)
{
    protocol::ChartSettings s;
    for (int m : months)
        s.setMonthFlag(static_cast<std::size_t>(m), -1);
    s.set(protocol::ChartSettings::HitChartType, static_cast<std::int16_t>(hitType));
    s.set(protocol::ChartSettings::ByteChartType, static_cast<std::int16_t>(byteType));
    s.set(protocol::ChartSettings::CreditChartType, static_cast<std::int16_t>(creditType));
    return s;
}

/// The main window on the scripted host and dialog kit, with a real temporary home directory and
/// 15 March 2026 as today.
class StatsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        host.setHomedir(home.path().toStdString());
        host.setUserId("SYSOP");
    }

    void scriptRecord(const std::string& bytes) { host.reply(protocol::request::StatOwn, bytes); }

    // Builds the window without loading it, so a test can still prepare replies. The callbacks
    // look up onModal and onPrint when they run, so these may also be set later. A second call
    // destroys the earlier form and leaves references to it dangling.
    MainForm& makeForm()
    {
        MainFormOptions options;
        options.programFile = QStringLiteral("/opt/wg/lmstats203");
        options.today = [] { return QDate(2026, 3, 15); };
        options.definitionWaitMs = 5000;
        options.runModal = [this](QDialog& dialog) {
            // The name is noted before the handler runs, so dialogs opened from within a handler
            // come after their parent in the list.
            modals.push_back(dialog.objectName());
            if (onModal)
                return onModal(dialog);
            // With no handler a dialog counts as cancelled, so a test never waits for input.
            return static_cast<int>(QDialog::Rejected);
        };
        options.runPrintDialog = [this](QPrinter& printer) { return onPrint ? onPrint(printer) : false; };
        form = std::make_unique<MainForm>(host, kit, options);
        return *form;
    }

    MainForm& started()
    {
        makeForm();
        // A failed load is reported, but the form is still returned, since ASSERT cannot be used
        // in a function with a result.
        EXPECT_TRUE(form->load());
        return *form;
    }

    QPushButton* button(const char* name) const
    {
        auto* b = form->findChild<QPushButton*>(QString::fromLatin1(name));
        // The null pointer is still returned after the failure.
        EXPECT_NE(b, nullptr) << name;
        return b;
    }

    std::vector<std::string> requestsOf(std::string_view call) const
    {
        std::vector<std::string> out;
        for (const auto& c : host.callsNamed(call))
            out.push_back(c.request);
        return out;
    }

    QTemporaryDir home;
    host::testing::ScriptedHost host;
    host::testing::ScriptedDialogKit kit;
    // Declared after home, host and kit, so it is destroyed before them.
    std::unique_ptr<MainForm> form;
    std::vector<QString> modals;
    std::function<int(QDialog&)> onModal;
    std::function<bool(QPrinter&)> onPrint;
};

} // namespace stats::testing
