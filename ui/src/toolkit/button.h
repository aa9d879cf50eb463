#pragma once

#include <QColor>
#include <QPushButton>

class CircularProgress;

// The kit's push button: filled, outlined or text, an optional icon before the
// label, an optional fill colour, and a busy state that shows a small progress
// ring in place of the icon (or of the label when there is no icon).
class ErpButton : public QPushButton {
    Q_OBJECT
public:
    enum class Variant { Filled, Outlined, Text };

    explicit ErpButton(const QString& text, Variant variant = Variant::Filled, QWidget* parent = nullptr);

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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor contentColor() const;
    void refreshIcon();
    void placeSpinner();

    Variant m_variant;
    QString m_label;
    QString m_iconName;
    int m_iconPixels = 20;
    QColor m_fill;
    bool m_busy = false;
    CircularProgress* m_spinner = nullptr;
};
