#pragma once

#include "toolkit/page.h"

// Stands in for a screen that is not built yet: the tile's name as the title
// and a plain "即将推出", so a tap on the home screen never leads nowhere.
class ComingSoonPage : public Page {
    Q_OBJECT
public:
    explicit ComingSoonPage(const QString& title, QWidget* parent = nullptr);
};
