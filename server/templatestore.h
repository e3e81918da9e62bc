// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"
#include "paths.h"
#include "siteusage.h"

#include "protocol/templatecatalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

/// The home page templates in the store; the built-in ones are added on first use.
class TemplateStore {
public:
    /// The file name under which a page made from a template is stored in the site root.
    static constexpr std::string_view pageFileName = "INDEX.HTM";

    explicit TemplateStore(Database& db)
        : m_db(db)
    {
    }

    /// Adds the built-in templates that the store does not hold yet.
    void seed();
    /// The catalog of WEB_TPL: the first 25 templates in their order.
    protocol::TemplateCatalog catalog();
    /// The template file of a template, found without regard to case.
    std::optional<std::string> body(std::string_view name);

    /// The number of question lines between the "[questions]" line and the "[html]" line.
    static std::int16_t questionCount(std::string_view body);

private:
    Database& m_db;
};

/// The folder of every domain that holds the mail icon; no site may take its name.
inline constexpr std::string_view templateDir = "TEMPLATE";

/// Puts the mail icon of template pages at web/<domain>/TEMPLATE/EMAIL.GIF unless it is there;
/// false when the domain is not a plain name or the file cannot be written. A new icon is
/// counted by a site at the domain's root, so usage (when given) walks that site again.
bool installTemplateIcon(const Paths& paths, std::string_view domain, SiteUsage* usage = nullptr);

} // namespace server
