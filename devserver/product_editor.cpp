/*
 * Checks a product form and stores it, with creating and editing both going through save(). Checks
 * that need just the body run first; those that need the database run inside the write transaction
 * and add to the same error list. Nothing is written until that list has been found empty, and the
 * optional values are dereferenced after that point.
 */
#include "product_editor.h"

#include "api_error.h"
#include "body_reader.h"
#include "database.h"

#include <QDateTime>

#include <cstdio>

namespace {
// The limits count UTF-8 bytes, not characters: at three bytes per Chinese character, 200 bytes
// hold 66 of them. The name limit also covers the spec, and the code limit the unit.
constexpr std::size_t kMaxNameBytes = 200;
constexpr std::size_t kMaxCodeBytes = 64;
constexpr std::size_t kMaxTextBytes = 1000;

struct Price {
    const char* key;
    const char* label;
};

// A price field: absent is 0; text that is not a number and negative values are refused.
std::optional<double> readPrice(const Json& body, const Price& price, ValidationErrors& errors) {
    const Json& field = BodyReader::field(body, price.key);
    if (field.is_null())
        return 0.0;
    const std::optional<double> value = BodyReader::number(field);
    if (!value)
        errors.add(price.key, std::string(price.label) + "必须是数字");
    else if (*value < 0)
        errors.add(price.key, std::string(price.label) + "不能为负");
    // After an error this is nullopt or the negative number itself, so the caller must not store
    // it before throwIfAny has passed.
    return value;
}

// True, false, or 1/0 as some clients send it; nothing for anything else.
std::optional<bool> readFlag(const Json& field) {
    if (field.is_boolean())
        return field.get<bool>();
    if (field.is_number_integer() && (field.get<std::int64_t>() == 0 || field.get<std::int64_t>() == 1))
        return field.get<std::int64_t>() == 1;
    return std::nullopt;
}

// True when the query yields at least one row; the selected value does not matter.
bool exists(Database& db, const std::string& sql, const std::vector<SqlValue>& params) {
    auto st = db.prepare(sql);
    st.bindAll(params);
    return st.step();
}

// "SP000218": the product code of a product saved without one.
std::string newProductCode(Database& db) {
    auto st = db.prepare("SELECT COALESCE(MAX(id), 0) FROM products");
    // Counting starts from the highest id, so with 217 the first candidate is SP000218. If someone
    // already entered that code by hand, the loop moves on to SP000219. Numbers above 999999
    // simply become longer, as %06 sets a minimum width.
    std::int64_t next = st.step() ? st.integer(0) : 0;
    while (true) {
        char code[32];
        std::snprintf(code, sizeof code, "SP%06lld", static_cast<long long>(++next));
        if (!exists(db, "SELECT 1 FROM products WHERE product_code = ? COLLATE NOCASE", {std::string(code)}))
            return code;
    }
}

// UTC in ISO 8601 form with a trailing Z.
std::string now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

// Optional text left blank is stored as NULL, so a missing barcode or spec has one form in the
// table.
SqlValue textOrNull(const std::string& s) {
    return s.empty() ? SqlValue(nullptr) : SqlValue(s);
}
} // namespace

ProductEditor::ProductEditor(Database& db, std::int64_t storeId)
    : m_db(db)
    , m_storeId(storeId) {}

std::int64_t ProductEditor::create(const Json& body) const {
    return save(std::nullopt, body);
}

void ProductEditor::update(std::int64_t productId, const Json& body) const {
    save(productId, body);
}

// No productId means insert, otherwise update. Returns the id of the row written in both cases.
std::int64_t ProductEditor::save(std::optional<std::int64_t> productId, const Json& body) const {
    ValidationErrors errors;
    const Json& storeField = BodyReader::field(body, "store_id");
    // The field may be left out. An unreadable id compares as nullopt, which differs from the
    // store's id and is refused too.
    if (!storeField.is_null() && BodyReader::id(storeField) != m_storeId)
        errors.add("store_id", "只能维护当前门店的商品");
    const std::string name = BodyReader::text(BodyReader::field(body, "name"));
    if (name.empty())
        errors.add("name", "商品名称不能为空");
    else if (name.size() > kMaxNameBytes)
        errors.add("name", "商品名称过长");
    const std::string barcode = BodyReader::text(BodyReader::field(body, "barcode"));
    if (barcode.size() > kMaxCodeBytes)
        errors.add("barcode", "条码过长");
    const std::string code = BodyReader::text(BodyReader::field(body, "product_code"));
    if (code.size() > kMaxCodeBytes)
        errors.add("product_code", "商品编码过长");
    const std::string spec = BodyReader::text(BodyReader::field(body, "spec"));
    std::string unit = BodyReader::text(BodyReader::field(body, "unit"));
    if (unit.empty())
        unit = "件";
    const std::string desc = BodyReader::text(BodyReader::field(body, "desc_cn"));
    if (spec.size() > kMaxNameBytes || unit.size() > kMaxCodeBytes || desc.size() > kMaxTextBytes)
        errors.add(spec.size() > kMaxNameBytes   ? "spec"
                   : unit.size() > kMaxCodeBytes ? "unit"
                                                 : "desc_cn",
                   "内容过长");
    const auto cost = readPrice(body, {"cost_price", "进价"}, errors);
    const auto retail = readPrice(body, {"retail_price", "零售价"}, errors);
    const Json& statusField = BodyReader::field(body, "status");
    // A missing or null status counts as enabled; a value readFlag does not know, such as 2,
    // becomes an error.
    const std::optional<bool> enabled = statusField.is_null() ? true : readFlag(statusField);
    if (!enabled)
        errors.add("status", "状态无效");
    // Absent keeps an edited product's category; null takes it away.
    const bool setsCategory = body.contains("category_id");
    const Json& categoryField = BodyReader::field(body, "category_id");
    const std::optional<std::int64_t> categoryId = BodyReader::id(categoryField);
    if (!categoryField.is_null() && !categoryId)
        errors.add("category_id", "分类不存在");

    // 0 stands for a product not yet stored, so `id <> ?2` excludes no row. For an edit it
    // excludes the product itself, which may keep its own codes.
    std::int64_t id = productId.value_or(0);
    // Checks and writes share one transaction, so a code found free is still free when the row is
    // written.
    m_db.transaction([&](Database& tx) {
        if (productId &&
            !exists(tx, "SELECT 1 FROM products WHERE id = ? AND (store_id IS NULL OR store_id = ?)",
                    {*productId, m_storeId}))
            throw ApiError::notFound("商品不存在或已被删除");
        // Codes are unique across the enterprise, since a scan names no store.
        if (!barcode.empty() &&
            exists(tx,
                   "SELECT 1 FROM products WHERE (barcode = ?1 OR box_barcode = ?1) AND id <> ?2 UNION ALL "
                   "SELECT 1 FROM product_variants WHERE barcode = ?1 AND product_id <> ?2",
                   {barcode, id}))
            errors.add("barcode", "条码已被其他商品使用");
        // Ignores case, so "sp000218" collides with "SP000218". Variant codes count as taken as
        // well, except those of the product being edited.
        if (!code.empty() &&
            exists(tx,
                   "SELECT 1 FROM products WHERE product_code = ?1 COLLATE NOCASE AND id <> ?2 UNION ALL "
                   "SELECT 1 FROM product_variants WHERE sku_code = ?1 COLLATE NOCASE AND product_id <> ?2",
                   {code, id}))
            errors.add("product_code", "商品编码已被其他商品使用");
        if (categoryId && !exists(tx, "SELECT 1 FROM categories WHERE id = ?", {*categoryId}))
            errors.add("category_id", "分类不存在");
        // Leaves the transaction before the first write, carrying the errors from the body checks
        // too. Past this line `enabled`, `cost` and `retail` are known to hold values.
        errors.throwIfAny();

        const SqlValue category = categoryId ? SqlValue(*categoryId) : SqlValue(nullptr);
        const std::int64_t status = *enabled ? 1 : 0;
        if (!productId) {
            // Taken once so that created_at and updated_at of a new product are identical.
            const std::string stamp = now();
            tx.execute(
                "INSERT INTO products (store_id, category_id, product_code, name, spec, unit, barcode, "
                "cost_price, retail_price, desc_cn, status, created_at, updated_at) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {m_storeId, category, code.empty() ? newProductCode(tx) : code, name, textOrNull(spec), unit,
                 textOrNull(barcode), *cost, *retail, textOrNull(desc), status, stamp, stamp});
            // Read straight after the insert, before another one could change it.
            id = tx.lastInsertId();
            return;
        }
        // store_id is not touched, so a shared product edited from one store stays shared. Code
        // and category follow as separate updates because they depend on what the form sent.
        tx.execute("UPDATE products SET name = ?, spec = ?, unit = ?, barcode = ?, cost_price = ?, "
                   "retail_price = ?, desc_cn = ?, status = ?, updated_at = ? WHERE id = ?",
                   {name, textOrNull(spec), unit, textOrNull(barcode), *cost, *retail, textOrNull(desc),
                    status, now(), id});
        // A product keeps its code when the form sends none.
        if (!code.empty())
            tx.execute("UPDATE products SET product_code = ? WHERE id = ?", {code, id});
        if (setsCategory)
            tx.execute("UPDATE products SET category_id = ? WHERE id = ?", {category, id});
    });
    return id;
}
