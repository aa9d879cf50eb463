/*
 * Loads one product by id and returns it in two forms: typed fields for calculation and a JSON
 * object to embed in document lines.
 */
#include "product_brief.h"

#include "database.h"
#include "sql_values.h"

std::optional<ProductBrief> ProductBrief::find(Database& db, std::int64_t productId) {
    auto st = db.prepare("SELECT id, name, product_code, barcode, unit, spec, box_inner, cost_price, "
                         "shelf_life_days, box_barcode FROM products WHERE id = ?");
    st.bind(1, productId);
    // An unknown id gives nullopt, which callers have to test before reading a field.
    if (!st.step())
        return std::nullopt;
    ProductBrief p;
    p.id = st.integer(0);
    p.name = st.text(1);
    p.unit = st.text(4);
    p.costPrice = st.real(7);
    // A NULL shelf life becomes 0, the struct's mark for no expiry tracking.
    p.shelfLifeDays = st.isNull(8) ? 0 : static_cast<int>(st.integer(8));
    Json json = Json::object();
    json["id"] = p.id;
    json["name"] = p.name;
    json["product_code"] = st.text(2);
    json["sku"] = st.text(2);
    json["barcode"] = SqlValues::text(st, 3);
    json["unit"] = p.unit;
    json["spec"] = SqlValues::text(st, 5);
    json["box_barcode"] = SqlValues::text(st, 9);
    json["box_inner"] = SqlValues::integer(st, 6);
    p.json = std::move(json);
    return p;
}
