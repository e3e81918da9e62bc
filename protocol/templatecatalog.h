// SPDX-License-Identifier: MIT
#pragma once

#include "record.h"

#include <string>

namespace protocol {

/// One template of the catalog, as its fields read.
struct TemplateEntry {
    static constexpr std::size_t size = 66;

    std::int16_t questionCount = 0;
    std::int16_t pictureCount = 0; ///< nonzero: the page uses pictures the user must upload
    std::string templateName;      ///< 11 characters at most
    std::string templateTitle;     ///< 51 characters at most

    friend bool operator==(const TemplateEntry&, const TemplateEntry&) = default;
};

/// Reply of WEB_TPL: the templates offered and the file name of a created home page.
struct TemplateCatalog : Record<1665> {
    static constexpr std::size_t capacity = 25;
    static constexpr IntegerField TemplateCount{0};
    static constexpr TextField PageFileName{2, 13};
    static constexpr std::size_t templatesOffset = 15;

    /// `TemplateCount` limited to 0..25, so that a reader never asks for an entry the record does not hold.
    std::size_t entryCount() const;
    /// Entry i, numbered 1 to 25.
    TemplateEntry entry(std::size_t i) const;
    void setEntry(std::size_t i, const TemplateEntry& e);

    static constexpr std::size_t entryOffset(std::size_t i) { return templatesOffset + (i - 1) * TemplateEntry::size; }
};
static_assert(TemplateCatalog::entryOffset(TemplateCatalog::capacity + 1) == TemplateCatalog::size);
static_assert(sizeof(TemplateCatalog) == 1665 && TemplateCatalog::size == 1665, "a record is its bytes and nothing else");

} // namespace protocol
