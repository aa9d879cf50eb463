#pragma once

#include <QStringView>

#include <cstddef>

namespace icon_table {

struct IconEntry {
    QStringView name;
    char32_t codepoint;
};

// Sorted by name.
extern const IconEntry kIcons[];
extern const std::size_t kIconCount;

} // namespace icon_table
