#pragma once

#include "toolkit/text_label.h"

#include <QColor>
#include <QLabel>

// A document status code as a coloured Chinese label, from the one status
// table of the warehouse screens.
class PdaStatusChip : public TextLabel {
    Q_OBJECT
public:
    struct Entry {
        QColor color;
        QString label;
    };

    explicit PdaStatusChip(const QString& status, const QString& statusText = {}, QWidget* parent = nullptr);

    // The table's row for a code (exact, case-sensitive); an unknown code shows itself in dark grey.
    static Entry entry(const QString& status);

    void setStatus(const QString& status, const QString& statusText = {});
    QString status() const { return m_status; }
    QColor color() const { return m_color; }

private:
    QString m_status;
    QColor m_color;
};
