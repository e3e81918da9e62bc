// SPDX-License-Identifier: MIT
#pragma once

#include "host/callbackcontrol.h"
#include "host/hostsettings.h"
#include "host/localhost.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace host::testing {

/// A LocalHost on temporary directories, set up through the settings' environment overrides.
class LocalHostTest : public ::testing::Test {
protected:
    // m_dir is declared first, so root() is already valid here. The current directory is
    // remembered because regapp changes it for the whole process.
    LocalHostTest()
        : m_cwd(QDir::currentPath())
    {
        m_env = {
            {"LARKLOOM_CONFIG_FILE", (root() / "host.conf").string()},
            {"LARKLOOM_DATA_DIR", (root() / "server").string()},
            {"LARKLOOM_HOME_DIR", (root() / "home").string()},
            {"LARKLOOM_USER_ID", "alice"},
        };
    }
    // The host goes first, then the process leaves the temporary directory, and only after that
    // does m_dir delete it.
    ~LocalHostTest() override
    {
        m_host.reset();
        QDir::setCurrent(m_cwd);
    }

    std::filesystem::path root() const { return std::filesystem::path(m_dir.path().toStdString()); }

    // Reads m_env anew on each call, so a test changes a variable before calling this or
    // makeHost().
    HostSettings settings() const
    {
        return HostSettings::load([this](std::string_view name) -> std::optional<std::string> {
            if (const auto it = m_env.find(name); it != m_env.end())
                return it->second;
            return std::nullopt;
        });
    }

    // The new host is built before the assignment destroys the old one. Call m_host.reset() first
    // if the two must not overlap; earlier references dangle either way.
    LocalHost& makeHost(LocalHostOptions options = {})
    {
        m_host = std::make_unique<LocalHost>(settings(), std::move(options));
        return *m_host;
    }

    QTemporaryDir m_dir;
    QString m_cwd;
    std::map<std::string, std::string, std::less<>> m_env;
    std::unique_ptr<LocalHost> m_host;
};

} // namespace host::testing
