#pragma once

#include "main/app_scope.h"
#include "toolkit/page.h"

class HomeCardHeader;
class HomeTile;
class IconButton;
class IconLabel;
class PdaHomeScreenState;
class PdaSecondaryButton;
class QFrame;
class QLabel;

// The launcher after signing in: a card naming the current warehouse (a tap
// chooses another) and saying whether offline work waits, four large tiles for the daily jobs, six small ones
// for the rest, and the printer indicator in the app bar.
class PdaHomeScreen : public Page {
    Q_OBJECT
public:
    explicit PdaHomeScreen(AppScope scope, QWidget* parent = nullptr);

    PdaHomeScreenState& state() const { return *m_state; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QFrame* buildCard();
    QWidget* buildTiles();
    HomeTile* addTile(bool large, const QString& icon, const QString& title, const QString& subtitle,
                      const QColor& accent, PageFactory opens);
    void render();

    AppScope m_scope;
    PdaHomeScreenState* m_state;
    IconButton* m_printer = nullptr;
    HomeCardHeader* m_header = nullptr;
    IconLabel* m_cardIcon = nullptr;
    QLabel* m_headline = nullptr;
    QLabel* m_status = nullptr;
    PdaSecondaryButton* m_sync = nullptr;
};
