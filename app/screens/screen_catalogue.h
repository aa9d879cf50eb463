#pragma once

#include "main/app_scope.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class Page;

// One screen of the terminal as the launchers offer it: the home screen's
// tiles and the task list's "更多功能" menu both read this one table, so a new
// screen is one row.
struct ScreenEntry {
    enum class Tile { none, large, small };

    QString title;
    QString subtitle; // large tiles only
    QString icon;     // a Material Icons name
    QColor accent;
    Tile tile = Tile::none;
    bool inTaskListMenu = false;
    std::function<std::unique_ptr<Page>(const AppScope&)> open;
};

// Every entry, in the order the launchers show them.
const QList<ScreenEntry>& screenCatalogue();
// The entries of the task list's "更多功能" menu, in order.
QList<ScreenEntry> taskListMenuEntries();
