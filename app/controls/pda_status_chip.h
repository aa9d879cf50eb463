#pragma once

#include "components/data_display.h"

#include <QColor>

// A document status code as a coloured Chinese label, from the one status
// table of the warehouse screens: the kit's status pill, in the table's colour
// and the terminal's larger text.
class PdaStatusChip : public ErpStatusBadge {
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

private:
    QString m_status;
};
