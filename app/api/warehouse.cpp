/*
 * Reads warehouses from the service's JSON, writes them back to JSON and picks the name to show.
 * listWarehouses fetches the list and keeps the rows that Warehouse::fromJson accepts.
 */
#include "api/warehouse.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

std::optional<Warehouse> Warehouse::fromJson(const Json& row) {
    if (!row.is_object())
        return std::nullopt;
    // A positive id is the one thing a row must have; name and code may be empty, and displayName
    // copes with that.
    const std::optional<qint64> id = jsonIntTruncOrNull(jsonAt(row, "id"));
    if (!id || *id <= 0)
        return std::nullopt;
    return Warehouse{*id, jsonText(jsonAt(row, "name")), jsonText(jsonAt(row, "code"))};
}

Json Warehouse::toJson() const {
    Json row = Json::object();
    row["id"] = id;
    row["name"] = name.toStdString();
    // An empty code is written as null, not as an empty string, while the name is written as text
    // even when empty.
    row["code"] = code.isEmpty() ? Json() : Json(code.toStdString());
    return row;
}

QString Warehouse::displayName() const {
    if (!name.isEmpty())
        return name;
    if (!code.isEmpty())
        return code;
    // The last resort, built from the id: warehouse 7 shows as "仓库 7".
    return u"仓库 %1"_s.arg(id);
}

QCoro::Task<ApiResult<std::vector<Warehouse>>> listWarehouses(ErpApiClient& api) {
    const ApiResult<Json> answer = co_await api.get(u"/warehouses"_s);
    co_return answer.map([](const Json& body) {
        std::vector<Warehouse> warehouses;
        // Rows that fromJson turns down are dropped silently, so the result may be shorter than
        // the service's list, or empty.
        for (const Json& row : ErpApiClient::extractList(body))
            if (std::optional<Warehouse> warehouse = Warehouse::fromJson(row))
                warehouses.push_back(std::move(*warehouse));
        return warehouses;
    });
}
