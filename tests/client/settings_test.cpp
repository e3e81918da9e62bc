// SPDX-License-Identifier: MIT
#include "clientfixture.h"

#include "client/clienthelpers.h"
#include "client/configtab.h"
#include "client/infotab.h"

#include "protocol/localconfig.h"
#include "protocol/trafficrecord.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace client {
namespace {

using protocol::LocalConfig;
using protocol::UserSite;
namespace request = protocol::request;
using testing::ClientTest;
using testing::siteRecord;

// Shared steps for the tests that work on the config tab of a started form. Site records and
// replies have to be scripted before openConfig(), because the start already reads the site.
class SettingsTest : public ClientTest {
protected:
    void openConfig()
    {
        started();
        find<QTabWidget>("MhTab1")->setCurrentIndex(MainForm::ConfigTabIndex);
        // Drops the calls made by the start, so that later checks see only what the test itself
        // causes.
        host().clearCalls();
    }
    // Filters the recorded writes by request name and keeps their order. The result is a copy, so
    // it stays valid when the host's calls are cleared. The parameter hides the namespace alias of
    // the same name inside this body.
    std::vector<host::testing::Call> writesOf(std::string_view request) const
    {
        std::vector<host::testing::Call> out;
        for (const auto& c : host().callsNamed("swrtdpkv"))
            if (c.request == request)
                out.push_back(c);
        return out;
    }
};

TEST_F(SettingsTest, TheConfigTabIsModalAmongTheTabs)
{
    openConfig();
    auto* tabs = find<QTabWidget>("MhTab1");
    // While the config tab is in front every other tab is disabled, so the only ways out are Save
    // and Cancel. Cancel must enable them all again.
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(tabs->isTabEnabled(i), i == MainForm::ConfigTabIndex) << i;
    EXPECT_EQ(find<QLineEdit>("PageTitle")->text(), QStringLiteral("Ann's page"));
    // The directory of an existing site cannot be edited; it is open only while there is no site
    // yet.
    EXPECT_FALSE(find<QLineEdit>("UserDir")->isEnabled());
    find<QPushButton>("Cancbut")->click();
    EXPECT_EQ(tabs->currentIndex(), MainForm::MainTab);
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_TRUE(tabs->isTabEnabled(i)) << i;
}

TEST_F(SettingsTest, ListingOptionsNotOfferedAreHidden)
{
    UserSite site = siteRecord();
    // Turning off one offer must affect that box alone: the user list box is hidden and disabled,
    // while the directory box stays.
    site.set(UserSite::UserlistOffered, 0);
    scriptSite(site);
    openConfig();
    EXPECT_TRUE(find<QCheckBox>("InUserlist")->isHidden());
    EXPECT_FALSE(find<QCheckBox>("InUserlist")->isEnabled());
    EXPECT_FALSE(find<QCheckBox>("InDirectory")->isHidden());
}

TEST_F(SettingsTest, SavingAnUnchangedPageStoresOnlyTheSettings)
{
    openConfig();
    find<QCheckBox>("ExpertMode")->setChecked(true);
    find<QLineEdit>("Text_Edt")->setText(QStringLiteral("/usr/bin/vi"));
    find<QPushButton>("SavBut")->click();
    // Neither edit touches the site record, so no site write may go out; the settings are written
    // all the same.
    EXPECT_TRUE(writesOf(request::WebAccess).empty());
    const auto settings = writesOf(request::LocalConfig);
    ASSERT_EQ(settings.size(), 1u);
    LocalConfig stored;
    ASSERT_TRUE(stored.assign(settings[0].payload));
    // A checked box is stored as -1, not 1.
    EXPECT_EQ(stored.get(LocalConfig::ExpertOption), -1);
    EXPECT_EQ(stored.get(LocalConfig::TextEditor), "/usr/bin/vi");
    EXPECT_EQ(stored.get(LocalConfig::LocalDirPath), form->state().localPath.toStdString());
    EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::MainTab);
}

TEST_F(SettingsTest, EveryReplyInAnyLetterCaseGivesItsMessage)
{
    struct Case {
        const char* reply;
        const char* message; // nullptr: no message
        bool backToMain;
        const char* history;
    };
    // The rows mix upper and lower case on purpose, since replies are matched without regard to
    // case. A text that matches no known reply, such as HUH, falls through to the unknown error.
    const Case cases[] = {
        {"OK", nullptr, true, "Configuration Changed"},
        {"ok", nullptr, true, "Configuration Changed"},
        {"Bad Dir Name", "The Directory You Entered Is Not Valid!\nPlease Try Another.", false, nullptr},
        {"dir in use", "The Directory You Entered Is Already In Use!\nPlease Try Another.", false, nullptr},
        {"TOO short dir", "The Name Of Directory You Entered Is Already To Short!\nPlease Try Another.", false, nullptr},
        {"New Created", "Congrats!\nYour Web Site Is Created", true, "Web Site Created"},
        {"", "An Unknown Error Occurd!\nPlease Notify Sysop", false, nullptr},
        {"HUH", "An Unknown Error Occurd!\nPlease Notify Sysop", false, nullptr},
    };
    for (const Case& c : cases) {
        fresh();
        host().replyWrite(request::WebAccess, c.reply);
        if (c.message)
            kit.expectMessage(QString::fromLatin1(c.message));
        openConfig();
        // The title has to change, because an unchanged page sends no site write and the scripted
        // reply would never be used.
        find<QLineEdit>("PageTitle")->setText(QStringLiteral("A new title"));
        // The count before the save is the index at which the first new history line will appear.
        const int lines = form->history().count();
        find<QPushButton>("SavBut")->click();
        EXPECT_EQ(writesOf(request::WebAccess).size(), 1u) << c.reply;
        EXPECT_TRUE(kit.done()) << c.reply;
        if (c.message) {
            // Only successful saves have a history text, so it also selects the icon: information
            // for the created site, exclamation for the errors.
            EXPECT_EQ(kit.prompts().back().style,
                      c.history ? host::MsgStyle::Information : host::MsgStyle::Exclamation) << c.reply;
        }
        EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex() == MainForm::MainTab, c.backToMain) << c.reply;
        if (c.history) {
            EXPECT_TRUE(form->history().lines().at(lines).endsWith(QString::fromLatin1(c.history))) << c.reply;
        } else { // the tab is entered again, and what was typed is still there
            EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::ConfigTabIndex) << c.reply;
            EXPECT_EQ(find<QLineEdit>("PageTitle")->text(), QStringLiteral("A new title")) << c.reply;
        }
    }
}

TEST_F(SettingsTest, TheAddressIsStoredInLowerCaseWithTheChangedFields)
{
    host().replyWrite(request::WebAccess, "OK");
    openConfig();
    find<QLineEdit>("EMailAddress")->setText(QStringLiteral("Ann.Smith@EXAMPLE.COM"));
    // The box is expected as -1 in the record that is sent, the same form the settings use for a
    // checked option.
    find<QCheckBox>("InDirectory")->setChecked(true);
    find<QPushButton>("SavBut")->click();
    const auto writes = writesOf(request::WebAccess);
    ASSERT_EQ(writes.size(), 1u);
    UserSite sent;
    ASSERT_TRUE(sent.assign(writes[0].payload));
    EXPECT_EQ(sent.get(UserSite::Email), "ann.smith@example.com");
    EXPECT_EQ(sent.get(UserSite::InDirectoryFlag), -1);
    // The title was not edited but is still in the payload: the whole record is sent, not just the
    // changed fields.
    EXPECT_EQ(sent.get(UserSite::Title), "Ann's page");
    EXPECT_EQ(host().requests().back(), request::WebAccess); // read back after the write
}

TEST_F(SettingsTest, ANewSiteNeedsADirectory)
{
    UserSite none;
    scriptSite(none);
    kit.expectMessage(QStringLiteral("You must specify a directory"));
    onModal = [this](QDialog&) {
        // The directory box is still empty, so the save stops at the message. The settings have
        // gone out by then, no site write follows, and the config tab stays in front.
        find<QPushButton>("SavBut")->click();
        EXPECT_EQ(writesOf(request::LocalConfig).size(), 1u); // the settings are stored first
        EXPECT_TRUE(writesOf(request::WebAccess).empty());
        EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::ConfigTabIndex);
        find<QPushButton>("Cancbut")->click();
    };
    makeForm();
    EXPECT_FALSE(form->load());
    EXPECT_TRUE(find<QLineEdit>("UserDir")->isEnabled());
}

TEST_F(SettingsTest, ARefusedDirectoryNameKeepsTheAddressDescriptionAndTitleTyped)
{
    UserSite none;
    // Without this offer the user list box would be hidden and disabled, and its state could not
    // be tested below.
    none.set(UserSite::UserlistOffered, 1);
    scriptSite(none);
    host().replyWrite(request::WebAccess, "BAD DIR NAME");
    kit.expectMessage(QStringLiteral("The Directory You Entered Is Not Valid!\nPlease Try Another."));
    onModal = [this](QDialog&) {
        find<QLineEdit>("UserDir")->setText(QStringLiteral("A.B"));
        find<QLineEdit>("EMailAddress")->setText(QStringLiteral("ann@example.com"));
        find<QLineEdit>("PageDescription")->setText(QStringLiteral("Walks and birds"));
        find<QLineEdit>("PageTitle")->setText(QStringLiteral("Ann's walks"));
        find<QCheckBox>("InUserlist")->setChecked(true);
        find<QPushButton>("SavBut")->click();
        // The name did reach the host and was refused there. After that every box must still show
        // what was typed, so the user has only the name to correct.
        EXPECT_EQ(writesOf(request::WebAccess).size(), 1u);
        EXPECT_EQ(find<QTabWidget>("MhTab1")->currentIndex(), MainForm::ConfigTabIndex);
        EXPECT_EQ(find<QLineEdit>("UserDir")->text(), QStringLiteral("A.B"));
        EXPECT_EQ(find<QLineEdit>("EMailAddress")->text(), QStringLiteral("ann@example.com"));
        EXPECT_EQ(find<QLineEdit>("PageDescription")->text(), QStringLiteral("Walks and birds"));
        EXPECT_EQ(find<QLineEdit>("PageTitle")->text(), QStringLiteral("Ann's walks"));
        EXPECT_TRUE(find<QCheckBox>("InUserlist")->isChecked());
        // Cancelling gives up the wait for a site, which lets load() return false.
        find<QPushButton>("Cancbut")->click();
    };
    makeForm();
    EXPECT_FALSE(form->load());
    EXPECT_TRUE(kit.done());
}

TEST_F(SettingsTest, BrowsingPutsTheChosenProgramInItsBox)
{
    openConfig();
    // The chosen path ends in a blank, which must be trimmed before it goes into the box.
    kit.expectFileOpen(QStringLiteral("Browse"), QStringLiteral("/usr/bin/gimp "));
    find<QPushButton>("SelGraph")->click();
    EXPECT_EQ(find<QLineEdit>("Graph_Edt")->text(), QStringLiteral("/usr/bin/gimp"));
    const host::FileDialogRecord& record = kit.prompts().back().fileRecord;
    // The programs a user may run, not the names of another platform's.
    EXPECT_EQ(record.filter, QStringLiteral("Programs|*"));
    // The mask limits the check to the bits of ProgramsOnly, so other flags may be set without
    // failing the test.
    EXPECT_EQ(record.flags & host::FileDialogRecord::ProgramsOnly, host::FileDialogRecord::ProgramsOnly);
    EXPECT_EQ(record.filterIndex, 1);

    kit.expectFileOpen(QStringLiteral("Browse"), QString());
    find<QPushButton>("SelHtml")->click();
    EXPECT_TRUE(find<QLineEdit>("HTML_Edt")->text().isEmpty());
    EXPECT_TRUE(kit.done());
}

TEST(InfoTexts, UnlimitedSpaceAndTheBlockSizeCaption)
{
    // A limit of 0 means no limit and is shown as a word; other values appear as plain digits
    // without group separators.
    EXPECT_EQ(maxSpaceText(0), QStringLiteral("Unlimited"));
    EXPECT_EQ(maxSpaceText(5000000), QStringLiteral("5000000"));
    EXPECT_EQ(chargeFrameCaption(1024), QStringLiteral("Charges (Block Size: 1024 Bytes)"));
}

TEST_F(SettingsTest, TheInfoTabShowsTheSiteAndItsTraffic)
{
    UserSite site = siteRecord();
    site.set(UserSite::SpaceLimit, 0);
    site.set(UserSite::SiteBlockSize, 1024);
    site.set(UserSite::SiteFreeHits, 100);
    // The value is a packed date: day 1 in the low five bits, month 1 in the next four, and 17
    // years after 1980 above them, which gives 1 January 1997.
    site.set(UserSite::CreatedDate, 0x2221);
    site.set(UserSite::PageActive, 0);
    site.set(UserSite::ProtectedHitCredits, 4);
    site.set(UserSite::ProtectedByteCredits, 1);
    scriptSite(site);
    // The two file sizes add up to the space shown as used: 300 + 12 = 312.
    host().reply(request::FilRequest("\\"), testing::listing({{"A.HTM", 300}, {"B.GIF", 12}}));
    protocol::TrafficRecord traffic;
    traffic.set(protocol::TrafficRecord::HitsToday, 7);
    traffic.set(protocol::TrafficRecord::TotBytes, 123456);
    traffic.set(protocol::TrafficRecord::FirstHitDate, 0x2221);
    // Each visit to the info tab takes one traffic reply. The first is a proper record, the second
    // has the wrong length and is met on the return visit.
    host().reply(request::Traffic, traffic.toString());
    host().reply(request::Traffic, std::string(57, '\0'));
    started();
    auto* tabs = find<QTabWidget>("MhTab1");
    tabs->setCurrentIndex(MainForm::InfoTabIndex);
    const auto text = [this](const char* name) { return find<QLabel>(name)->text(); };
    EXPECT_EQ(text("maxspace"), QStringLiteral("Unlimited"));
    EXPECT_EQ(text("SpaceUsed"), QStringLiteral("312"));
    EXPECT_EQ(find<QGroupBox>("ChargeFrame")->title(), QStringLiteral("Charges (Block Size: 1024 Bytes)"));
    EXPECT_EQ(text("HitsPerMonth"), QStringLiteral("100"));
    // The expected text goes through the same formatter as the label, so the check does not depend
    // on the date format in use.
    EXPECT_EQ(text("Created"), shortDateText(QDate(1997, 1, 1)));
    // An inactive page shows both the value and its caption.
    EXPECT_FALSE(find<QLabel>("Disabled")->isHidden());
    EXPECT_FALSE(find<QLabel>("DisabledCaption")->isHidden());
    EXPECT_EQ(text("HitsToday"), QStringLiteral("7"));
    EXPECT_EQ(text("TotBytes"), QStringLiteral("123456"));
    EXPECT_EQ(text("FirstHit"), shortDateText(QDate(1997, 1, 1)));
    EXPECT_EQ(text("ProtHitCreds"), QStringLiteral("4"));
    EXPECT_EQ(text("ProtByteCreds"), QStringLiteral("1"));
    EXPECT_EQ(text("Passwords"), QStringLiteral("Not allowed"));

    // A traffic reply of the wrong length leaves the counts as they were.
    tabs->setCurrentIndex(MainForm::MainTab);
    // Entering the tab again asks for the traffic once more. Had the 57 zero bytes been taken as a
    // record, the 7 would be gone.
    tabs->setCurrentIndex(MainForm::InfoTabIndex);
    EXPECT_EQ(text("HitsToday"), QStringLiteral("7"));
}

} // namespace
} // namespace client
