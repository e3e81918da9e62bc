// SPDX-License-Identifier: MIT
#pragma once

#include "client/mainform.h"

#include "host/testing/scripteddialogkit.h"
#include "host/testing/scriptedhost.h"
#include "protocol/directorylisting.h"
#include "protocol/dosdatetime.h"
#include "protocol/requests.h"
#include "protocol/usersite.h"

#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace client::testing {

/// A site record as the server sends it for an ordinary user with a site.
inline protocol::UserSite siteRecord(const std::string& hostName = "www.example.com/ANN", const std::string& dir = "ANN")
{
    using protocol::UserSite;
    UserSite s;
    s.set(UserSite::SiteExists, 1);
    s.set(UserSite::UserId, "ANN");
    s.set(UserSite::SiteDir, dir);
    s.set(UserSite::HostName, hostName);
    s.set(UserSite::Title, "Ann's page");
    s.set(UserSite::Email, "ann@example.com");
    s.set(UserSite::PageActive, 1);
    s.set(UserSite::CanCreateSubdirs, 1);
    s.set(UserSite::UserlistOffered, 1);
    s.set(UserSite::DirectoryOffered, 1);
    return s;
}

/// A FIL reply listing these files (name, size), dated 1 January 1997 at noon.
inline protocol::DirectoryListing listing(const std::vector<std::pair<std::string, int>>& files)
{
    protocol::DirectoryListing l;
    std::size_t i = 1;
    for (const auto& [name, size] : files)
        l.setEntry(i++, {name, size, 0x2221, 0x6000});
    l.set(protocol::DirectoryListing::Count, static_cast<std::int16_t>(files.size()));
    return l;
}

/// The main window on the scripted host and dialog kit, with a real temporary home directory.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        fresh();
    }

    /// A new host with nothing scripted, for the next case of a table. Reads of one request answer
    /// in the order scripted, the last one again and again.
    void fresh()
    {
        form.reset();
        hostPtr = std::make_unique<host::testing::ScriptedHost>();
        hostPtr->setHomedir(home.path().toStdString());
        siteScripted = false;
    }
    host::testing::ScriptedHost& host() const { return *hostPtr; }

    /// The next site record WEB_ACCESS answers; without one, the form reads siteRecord().
    void scriptSite(const std::string& bytes)
    {
        host().reply(protocol::request::WebAccess, bytes);
        siteScripted = true;
    }
    void scriptSite(const protocol::UserSite& site) { scriptSite(site.toString()); }

    MainForm& makeForm()
    {
        if (!siteScripted)
            scriptSite(siteRecord());
        MainFormOptions options;
        options.programFile = programFile;
        options.fileExists = [this](const QString& path) { return existingFiles.contains(path); };
        options.runModal = [this](QDialog& dialog) {
            modals.push_back(dialog.windowTitle());
            if (onModal)
                onModal(dialog);
            return 0;
        };
        form = std::make_unique<MainForm>(host(), kit, options);
        return *form;
    }

    /// A form that has run its start-up.
    MainForm& started()
    {
        makeForm();
        EXPECT_TRUE(form->load());
        return *form;
    }

    template <class T>
    T* find(const char* name) const
    {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    /// Every request of one call kind, in order.
    std::vector<std::string> requestsOf(std::string_view call) const
    {
        std::vector<std::string> out;
        for (const auto& c : host().callsNamed(call))
            out.push_back(c.request);
        return out;
    }

    QString localHome() const { return home.filePath(QStringLiteral("LOOMSITE")); }

    QTemporaryDir home;
    std::unique_ptr<host::testing::ScriptedHost> hostPtr;
    bool siteScripted = false;
    host::testing::ScriptedDialogKit kit;
    QString programFile = QStringLiteral("/opt/larkloom/lmclient203");
    QStringList existingFiles;
    QStringList modals;
    std::function<void(QDialog&)> onModal;
    std::unique_ptr<MainForm> form;
};

} // namespace client::testing
