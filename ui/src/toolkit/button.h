#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

class CircularProgress;

// The kit's push button: filled, outlined or text, an optional icon before the
// label, an optional fill colour, and a busy state that shows a small progress
// ring in place of the icon (or of the label when there is no icon). Every
// button with a busy state builds on this one, so the ring is drawn in one place.
class ErpButton : public QPushButton {
    Q_OBJECT
public:
    enum class Variant { filled, outlined, text };

    explicit ErpButton(const QString& text, Variant variant = Variant::filled, QWidget* parent = nullptr);

    Variant variant() const { return m_variant; }
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& name, int pixelSize = 20);
    QColor fillColor() const { return m_fill; }
    // Replaces the theme's primary colour of a filled button.
    void setFillColor(const QColor& color);
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);
    // The label, also while busy hides it.
    QString label() const { return m_label; }
    void setLabel(const QString& text);
    // 32 high with less room beside the label, for short areas.
    void setCompact(bool compact);

    // Gives the button an action of its own: a tap runs it, and from then on the
    // button can be pressed only while it has one and is not busy. Buttons that
    // are never given one report their taps through clicked() alone.
    void setAction(std::function<void()> action);
    bool hasAction() const { return bool(m_action); }
    const std::function<void()>& action() const { return m_action; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The colour of icon, label and busy ring.
    virtual QColor contentColor() const;
    // Where the icon stands; the busy ring takes its place.
    virtual QRect iconRect() const;

private:
    void refreshIcon();
    void refreshEnabled();
    void placeSpinner();

    Variant m_variant;
    QString m_label;
    QString m_iconName;
    int m_iconPixels = 20;
    QColor m_fill;
    bool m_busy = false;
    bool m_ownsAction = false;
    std::function<void()> m_action;
    CircularProgress* m_spinner = nullptr;
};
