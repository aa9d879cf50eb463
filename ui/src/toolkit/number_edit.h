#pragma once

#include <QLineEdit>

#include <optional>

// A text input for numbers: the platform's numeric keyboard, an optional
// suffix (a unit) drawn inside the field, and parsing on demand. Anything can
// be typed (a scanner may send letters); value() says whether it is a number.
class NumberEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Mode { integer, decimal };

    explicit NumberEdit(Mode mode = Mode::decimal, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString& suffix);
    // The trimmed text as a number; an integer input also refuses fractions.
    std::optional<double> value() const;
    void setValue(double value);
    // Refuses non-numeric characters as they are typed; unless `allowSign`, a
    // sign too (amounts that cannot be negative take digits and a point only).
    void setStrict(bool strict, bool allowSign = true);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateMargins();

    Mode m_mode;
    QString m_suffix;
};
