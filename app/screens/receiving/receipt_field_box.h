#pragma once

#include <QAbstractButton>

class ElidedLabel;
class IconLabel;
class QLabel;

// One value of a receipt line in a rounded box: its label small and grey
// above the value. Editable boxes react to a tap and show an edit icon; the
// others are inert.
class ReceiptFieldBox : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look {
        plain,
        emphasized, // tinted, bold value: what the clerk enters
        muted,      // grey value: what is only shown
        alert,      // red outline and value: needs the clerk's eye
    };

    explicit ReceiptFieldBox(const QString& label, QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const;
    void setLook(Look look);
    Look look() const { return m_look; }
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void updateAccessibleName();

    QLabel* m_label;
    ElidedLabel* m_value;
    IconLabel* m_editIcon;
    Look m_look = Look::plain;
    bool m_editable = false;
};
