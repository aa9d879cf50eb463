#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// What the quantity sheet knows and decides, without its widgets: the text
// being typed, what it means as a count, the steps, the comparison with the
// book quantity and whether it can be confirmed.
class QuantitySheetState : public QObject {
    Q_OBJECT
public:
    // The comparison of the typed count with the book quantity.
    enum class Outcome { match, surplus, shortage };

    // The result box: an icon, its text and how it is coloured.
    struct Verdict {
        Outcome outcome = Outcome::match;
        QString iconName;
        QString text;
    };

    // The step buttons and chips never go past these bounds; typed numbers may.
    static constexpr double kMinimum = 0;
    static constexpr double kMaximum = 999999;

    // `systemQty` is nothing when the book quantity is unknown (a blind count,
    // a product added from the catalogue): then no comparison is shown.
    QuantitySheetState(QString name, QString unit, double initial, std::optional<double> systemQty,
                       QObject* parent = nullptr);

    const QString& name() const { return m_name; }
    const QString& unit() const { return m_unit; }
    const std::optional<double>& systemQty() const { return m_systemQty; }
    bool hasBookQty() const { return m_systemQty.has_value(); }

    // formatQuantity() of util/number_format.h, kept for callers: 3, 2.50.
    static QString formatQuantity(double value);
    // The quick-change chips, in the order they are shown.
    static QList<double> chipSteps();
    // "+5", "-10".
    static QString chipLabel(double step);

    // "账面数量 1,200 件", or "无账面数量" when it is unknown.
    QString systemLine() const;

    QString text() const { return m_text; }
    void setText(const QString& text);

    // The typed count; 0 when the text is not one.
    double parsedValue() const;
    // The text is a count: a finite number that is not negative.
    bool isValid() const;

    // Adds a step to the count (from 0 when the text is not one), kept within
    // the bounds, and writes it back as text.
    void bump(double step);

    // Compares with the book quantity; without one it is nothing.
    std::optional<Verdict> verdict() const;

    // The number to close the sheet with, or nothing while the text is not a count.
    std::optional<double> confirmed() const;
    // What the operator is told when confirming is refused.
    static QString invalidMessage();

Q_SIGNALS:
    void changed();

private:
    std::optional<double> parsed() const;

    QString m_name;
    QString m_unit;
    std::optional<double> m_systemQty;
    QString m_text;
};
