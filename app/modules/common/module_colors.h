#pragma once

#include <QColor>

// The list modules' own colours, beside the theme's roles.
namespace ModuleColors {
// The brand's teal.
inline QColor brand() {
    return QColor::fromRgba(0xFF0E7C6B);
}
// Running short.
inline QColor amber() {
    return QColor::fromRgba(0xFFB45309);
}
// Out of stock.
inline QColor red() {
    return QColor::fromRgba(0xFFC62828);
}
} // namespace ModuleColors
