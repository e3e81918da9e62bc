// SPDX-License-Identifier: MIT
#pragma once

#include "database.h"

#include "protocol/templatecatalog.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

/// One template as the store lists it.
struct TemplateInfo {
    std::string name;
    std::string title;
    std::int16_t questionCount = 0;
    std::int16_t pictureCount = 0;
    bool builtin = false; ///< one the server ships (perhaps replaced by the sysop)
};

/// The home page templates in the store. The built-in ones are added on first use, and again
/// after an update brings new ones, unless the sysop removed them.
class TemplateStore {
public:
    /// The file name under which a page made from a template is stored in the site root, until
    /// the sysop names another.
    static constexpr std::string_view defaultPageFileName = "INDEX.HTM";
    static constexpr std::size_t maxNameLength = 11;
    static constexpr std::size_t maxTitleLength = 51;
    static constexpr std::size_t maxBodyBytes = 1024 * 1024;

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

    /// Every template in catalog order.
    std::vector<TemplateInfo> list();
    enum class AddResult { Added, Replaced, Full };
    /// Adds a template, or replaces the one of that name in its place; Full when the catalog
    /// holds as many as it can list. The question count comes from the body.
    AddResult add(std::string_view name, std::string_view title, std::int16_t pictures, std::string_view body);
    /// Removes a template; a built-in one stays removed. False when there is none of that name.
    bool remove(std::string_view name);

    /// The page file name the catalog names.
    std::string pageFileName();
    void setPageFileName(std::string_view name);

    /// The number of question lines between the "[questions]" line and the "[html]" line.
    static std::int16_t questionCount(std::string_view body);
    /// What is wrong with a template file for the client's reader, or "" when nothing is.
    static std::string checkBody(std::string_view body);
    /// What is wrong with a name (1 to 11 letters, digits, "_" or "-") or a title (1 to 51
    /// printable characters), or "".
    static std::string checkName(std::string_view name);
    static std::string checkTitle(std::string_view title);

private:
    Database& m_db;
};

} // namespace server
