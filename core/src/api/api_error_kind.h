#pragma once

#include <QString>

// The order is part of the contract: the index of a kind selects its user text.
enum class ApiErrorKind {
    network,
    timeout,
    unauthorized,
    forbidden,
    notFound,
    validation,
    rateLimited,
    server,
    unknown
};

// The kind's name as written in code ("notFound"), for toString() and diagnostics.
QString apiErrorKindName(ApiErrorKind kind);
