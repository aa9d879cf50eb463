#pragma once

#include <QAbstractButton>

// The home card's icon, headline and status line as one touch target (it
// opens the warehouse sheet). It draws nothing of its own but the press and
// the keyboard focus, so the card looks the same as a plain one.
class HomeCardHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit HomeCardHeader(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
