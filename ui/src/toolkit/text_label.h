#pragma once

#include <QLabel>

// A label that shows its text as written. A plain QLabel guesses whether its
// text is markup, so a product, store or printer name such as "<img src=…>"
// from the service or a device would be drawn as HTML (and could pull in
// images or break the layout). Every label of the terminal is one of these.
class TextLabel : public QLabel {
public:
    explicit TextLabel(QWidget* parent = nullptr)
        : QLabel(parent) {
        setTextFormat(Qt::PlainText);
    }
    explicit TextLabel(const QString& text, QWidget* parent = nullptr)
        : TextLabel(parent) {
        setText(text);
    }
};
