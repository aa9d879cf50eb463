#pragma once

#include "util/json.h"

#include <QString>
#include <QtGlobal>

// What the service suggests asking for one product in one warehouse; figures
// it leaves out count as 0.
struct ReplenishSuggestion {
    double stockQty = 0;
    double safetyQty = 0;
    double suggestQty = 0;

    static ReplenishSuggestion fromJson(const Json& suggestion);
};

// A replenishment request as the history list shows it.
struct ReplenishSummary {
    qint64 id = 0;
    QString requestNo; // empty when absent
    qint64 itemsCount = 0;
    QString status;

    static ReplenishSummary fromJson(const Json& request);
};

// One line of a request being sent.
struct ReplenishRequestLine {
    qint64 productId = 0;
    double requestQty = 0;
    double costPrice = 0;

    Json toJson() const;
};
