#pragma once

#include <QPushButton>

// A selectable chip. A tap reports itself (clicked) but never changes the
// selection: the owner decides what is selected and calls setSelected.
class ChoiceChip : public QPushButton {
    Q_OBJECT
public:
    explicit ChoiceChip(const QString& text, QWidget* parent = nullptr);

    bool isSelected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }

protected:
    void nextCheckState() override {}
};
