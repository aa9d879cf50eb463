#pragma once

#include "util/json.h"

#include <QtGlobal>

#include <string_view>
#include <utility>
#include <vector>

// The clerk's unsaved edits of a receipt's lines: per line id, an object of
// only the keys changed ("received_qty", "batch_no", "production_date",
// "expiry_date"). Drafts keep the order in which they were made, which is the
// order the lines are sent in when saved.
class ReceiptDrafts {
public:
    // The line's draft, made empty first when the line has none.
    Json& of(qint64 lineId);
    // The line's draft, or null when it has none.
    const Json* find(qint64 lineId) const;
    // The line's draft value under `key`, or null when the draft has no such key.
    const Json* value(qint64 lineId, std::string_view key) const;

    // At least one draft holds a change.
    bool any() const;
    // What a save sends: for every draft holding a change, in the order the
    // drafts were made, the line's "id" followed by the changed keys.
    std::vector<Json> changes() const;
    void clear() { m_drafts.clear(); }

private:
    std::vector<std::pair<qint64, Json>> m_drafts;
};
