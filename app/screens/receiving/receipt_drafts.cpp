/*
 * Keeps the drafts in a vector searched by line id, which preserves the order they were made in.
 * An empty draft merely holds a line's place: any and changes skip it.
 */
#include "screens/receiving/receipt_drafts.h"

#include <string>

Json& ReceiptDrafts::of(qint64 lineId) {
    for (auto& [id, draft] : m_drafts)
        if (id == lineId)
            return draft;
    // Adding a draft may move the others in memory, so a reference or pointer obtained earlier
    // must not be used after a call that adds one.
    return m_drafts.emplace_back(lineId, Json::object()).second;
}

const Json* ReceiptDrafts::find(qint64 lineId) const {
    for (const auto& [id, draft] : m_drafts)
        if (id == lineId)
            return &draft;
    return nullptr;
}

const Json* ReceiptDrafts::value(qint64 lineId, std::string_view key) const {
    const Json* draft = find(lineId);
    if (!draft)
        return nullptr;
    const auto it = draft->find(std::string(key));
    return it == draft->end() ? nullptr : &*it;
}

bool ReceiptDrafts::any() const {
    for (const auto& entry : m_drafts)
        if (!entry.second.empty())
            return true;
    return false;
}

std::vector<Json> ReceiptDrafts::changes() const {
    std::vector<Json> changes;
    for (const auto& [id, draft] : m_drafts) {
        if (draft.empty())
            continue;
        Json change = Json::object();
        change["id"] = id;
        for (const auto& [key, value] : draft.items())
            change[key] = value;
        changes.push_back(std::move(change));
    }
    return changes;
}
