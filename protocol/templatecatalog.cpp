// SPDX-License-Identifier: MIT
#include "templatecatalog.h"

#include <algorithm>
#include <stdexcept>

namespace protocol {

namespace {
// Reads and writes the numbered entries of the catalog record, adding fixed field offsets to the
// start of an entry. Both directions check the number first, since entry 0 would make the offset
// calculation wrap, and both must use the same four field positions.
void checkIndex(std::size_t i)
{
    if (i < 1 || i > TemplateCatalog::capacity)
        throw std::out_of_range("template entry out of range");
}
} // namespace

std::size_t TemplateCatalog::entryCount() const
{
    // Clamped while still signed: a stored -1 gives 0 instead of a huge unsigned count, and 300
    // gives 25.
    return static_cast<std::size_t>(std::clamp<int>(get(TemplateCount), 0, static_cast<int>(capacity)));
}

TemplateEntry TemplateCatalog::entry(std::size_t i) const
{
    checkIndex(i);
    // Entry 2 starts at 15 + 66 = 81, so its name is at 85 and its title at 96.
    const std::size_t o = entryOffset(i);
    TemplateEntry e;
    e.questionCount = get(IntegerField{o});
    e.pictureCount = get(IntegerField{o + 2});
    e.templateName = get(TextField{o + 4, 11});
    e.templateTitle = get(TextField{o + 15, 51});
    return e;
}

void TemplateCatalog::setEntry(std::size_t i, const TemplateEntry& e)
{
    checkIndex(i);
    const std::size_t o = entryOffset(i);
    set(IntegerField{o}, e.questionCount);
    set(IntegerField{o + 2}, e.pictureCount);
    set(TextField{o + 4, 11}, e.templateName);
    set(TextField{o + 15, 51}, e.templateTitle);
}

} // namespace protocol
