#pragma once

#include "toolkit/text_label.h"

#include <QColor>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <QWidget>

class QVariantAnimation;

enum class ErpStatusKind { neutral, pending, info, success, muted };

// A small coloured pill naming a state. Other pills (the terminal's status
// chip) are badges with their own colours and size.
class ErpStatusBadge : public TextLabel {
    Q_OBJECT
public:
    ErpStatusBadge(const QString& label, ErpStatusKind kind, QWidget* parent = nullptr);

    static QColor colorOf(ErpStatusKind kind);
    ErpStatusKind kind() const { return m_kind; }
    void setBadge(const QString& label, ErpStatusKind kind);
    // The colour the pill is drawn in.
    QColor color() const { return m_color; }

protected:
    struct Look {
        QFont font;
        // 0: as high as its text and padding.
        int height = 0;
        QMargins padding;
        qreal outlineOpacity = 0.28;
    };
    ErpStatusBadge(const Look& look, QWidget* parent);
    // Shows `label` in `color`, whatever kind it stands for.
    void setPill(const QString& label, const QColor& color);

private:
    ErpStatusKind m_kind = ErpStatusKind::neutral;
    QColor m_color;
    Look m_look;
};

// The placeholder of a table while it loads: a header strip and rows of
// pulsing bars.
class ErpSkeleton : public QWidget {
    Q_OBJECT
public:
    ErpSkeleton(int rows, int rowHeight, QWidget* parent = nullptr);

    int rows() const { return m_rows; }
    int rowHeight() const { return m_rowHeight; }
    // The bars' current opacity, between 0.35 and 0.70.
    qreal barOpacity() const;
    bool isPulsing() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

    static constexpr int kHeaderHeight = 36;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_rows;
    int m_rowHeight;
    qreal m_t = 0;
    QVariantAnimation* m_pulse;
};
