/*
 * Gives each error kind a fixed text name, which ApiException::toString puts into its output.
 */
#include "api/api_error_kind.h"

using namespace Qt::StringLiterals;

QString apiErrorKindName(ApiErrorKind kind) {
    switch (kind) {
    case ApiErrorKind::network:
        return u"network"_s;
    case ApiErrorKind::timeout:
        return u"timeout"_s;
    case ApiErrorKind::unauthorized:
        return u"unauthorized"_s;
    case ApiErrorKind::forbidden:
        return u"forbidden"_s;
    case ApiErrorKind::notFound:
        return u"notFound"_s;
    case ApiErrorKind::validation:
        return u"validation"_s;
    case ApiErrorKind::rateLimited:
        return u"rateLimited"_s;
    case ApiErrorKind::server:
        return u"server"_s;
    case ApiErrorKind::unknown:
        return u"unknown"_s;
    }
    // Reached only for a value outside the enumerators; with no default case above, compilers can
    // warn when a new kind is left out.
    return u"unknown"_s;
}
