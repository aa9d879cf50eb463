/*
 * Decodes a count task, trying alternative keys where the service may name the same value
 * differently.
 */
#include "api/count_task.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

CountTask CountTask::fromJson(const Json& task) {
    CountTask out;
    out.id = jsonId(jsonAt(task, "id"));
    out.name = jsonFirstText(task, {"name", "check_no", "code"}, u"盘点任务"_s);
    out.warehouseId = jsonIntTruncOrNull(jsonAt(task, "warehouse_id"));
    // A warehouse object is the newer form and wins even without a name.
    const Json& warehouse = jsonAt(task, "warehouse");
    out.warehouseName =
        jsonMap(warehouse) ? jsonFirstText(warehouse, {"name"}) : jsonFirstText(task, {"warehouse_name"});
    // Keeps what stands before the first "T": "2024-05-01T08:30:00" gives "2024-05-01", and a text
    // without a "T" is kept whole.
    if (const std::optional<QString> created = jsonFirstText(task, {"created_at"}))
        out.createdDate = created->section(u'T', 0, 0);
    return out;
}
