/*
 * Fills the database with four suppliers and 3000 generated products plus their stock rows. Names
 * follow from walking the brand, goods and pack lists by index, while prices, status, dates and
 * quantities are drawn from one random generator with a fixed seed, so adding or moving a draw
 * changes the values after it. The categories 1 to 8, suppliers 1 to 8 and warehouses 1 to 4 are
 * referred to by id and must be there already. A second run on the same file would fail on the
 * repeated supplier ids.
 */
#include "seed_assortment.h"

#include "barcode.h"
#include "database.h"
#include "deterministic_random.h"
#include "seed_clock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {
struct Supplier {
    std::int64_t id;
    const char* code;
    const char* name;
    const char* contact;
    const char* phone;
    const char* address;
};

// Fixed ids that follow on from 8, the last supplier of the hand-written catalogue.
const Supplier kSuppliers[] = {
    {9, "GYS009", "金华万家调味品有限公司", "楼志明", "0579-8230 1166", "浙江省金华市婺城区调味品园区 8 号"},
    {10, "GYS010", "温州瓯江食品贸易有限公司", "郑秀芳", "0577-8890 2345", "浙江省温州市鹿城区瓯江路 301 号"},
    {11, "GYS011", "南京金陵日用品有限公司", "孙立新", "025-8421 6630",
     "江苏省南京市江宁区日用品产业园 15 号"},
    {12, "GYS012", "合肥徽润饮品有限公司", "方晓军", "0551-6378 9012", "安徽省合肥市蜀山区饮品大道 66 号"},
};

// A kind of product with its sales unit and its price at pack factor 1.0, before random variation.
struct Goods {
    const char* name;
    const char* unit;
    double price;
};

// Goods to generate for one existing category. No category row is inserted here, so id has to
// match the number SeedCatalog gives that category.
struct Category {
    std::int64_t id;
    const char* code;
    std::int64_t supplierId; // the category's usual supplier; the new ones share the rest
    std::vector<Goods> goods;
};

// Invented brands; none is a brand of the hand-written catalogue.
const char* const kBrands[] = {"佳禾", "鲜享", "谷雨", "晴川", "惠邻", "乐活家",
                               "臻选", "原野", "金桔", "暖阳", "青岚", "知味"};

struct Pack {
    const char* spec;
    // Multiplies the goods' price: from 45, factor 0.6 gives 27 and 3.2 gives 144.
    double factor;
};
const Pack kPacks[] = {{"小包装", 0.6}, {"标准装", 1.0}, {"家庭装", 1.8}, {"组合装", 3.2}};

// Each entry has ten goods, so 12 brands, 10 goods and 4 packs give 480 combinations per category.
// At 375 products each there is room; above 3840 products in all, names would repeat.
const std::vector<Category>& categories() {
    static const std::vector<Category> list{
        {1,
         "LY",
         1,
         {{"五常香米", "袋", 45},
          {"糯米", "袋", 12},
          {"有机小米", "袋", 15},
          {"菜籽油", "桶", 69},
          {"小磨香油", "瓶", 22},
          {"黄豆酱", "瓶", 9.5},
          {"葱姜料酒", "瓶", 8},
          {"花椒粉", "袋", 6.5},
          {"番茄沙司", "瓶", 7.9},
          {"黄冰糖", "袋", 9.9}}},
        {2,
         "XX",
         2,
         {{"蛋黄酥", "盒", 19.9},
          {"猪肉脯", "袋", 25},
          {"芒果干", "袋", 15.9},
          {"开心果", "袋", 29.9},
          {"鱼豆腐", "袋", 9.9},
          {"米饼", "袋", 8.9},
          {"沙琪玛", "袋", 12.9},
          {"五香豆干", "袋", 7.9},
          {"麻辣面筋", "袋", 5.9},
          {"果冻", "袋", 11.9}}},
        {3,
         "JS",
         3,
         {{"乌龙茶", "瓶", 5},
          {"酸梅汤", "瓶", 4.5},
          {"杏仁露", "罐", 4},
          {"气泡水", "瓶", 5.5},
          {"生榨椰汁", "罐", 4.5},
          {"菊花茶", "瓶", 4},
          {"绍兴黄酒", "瓶", 18},
          {"甜米酒", "瓶", 9.9},
          {"干红葡萄酒", "瓶", 59},
          {"运动饮料", "瓶", 5.5}}},
        {4,
         "RP",
         7,
         {{"希腊酸奶", "杯", 7.9},
          {"乳酸菌饮品", "瓶", 3.5},
          {"马苏里拉奶酪", "袋", 32},
          {"淡奶油", "盒", 28},
          {"内酯豆腐", "盒", 4.5},
          {"鲜切面", "袋", 6.9},
          {"咸鸭蛋", "盒", 16.8},
          {"鲜奶布丁", "杯", 6.5},
          {"豆腐皮", "袋", 7.5},
          {"低温火腿", "袋", 15.9}}},
        {5,
         "LD",
         4,
         {{"虾仁馄饨", "袋", 22},
          {"猪肉大葱水饺", "袋", 24},
          {"奶黄包", "袋", 15.9},
          {"葱油饼", "袋", 13.9},
          {"冷冻薯条", "袋", 18},
          {"鸡米花", "袋", 21},
          {"速冻玉米粒", "袋", 12.9},
          {"酒酿圆子", "袋", 10.9},
          {"黑椒牛排", "盒", 39.9},
          {"冻虾仁", "袋", 45}}},
        {6,
         "RH",
         6,
         {{"洗衣粉", "袋", 19.9},
          {"衣物柔顺剂", "瓶", 29.9},
          {"洁厕液", "瓶", 12.9},
          {"厨房油污净", "瓶", 15.9},
          {"玻璃清洁剂", "瓶", 11.9},
          {"洗衣皂", "块", 4.5},
          {"管道疏通剂", "瓶", 18.9},
          {"除湿袋", "包", 15},
          {"湿厕纸", "包", 9.9},
          {"地板清洁液", "瓶", 25.9}}},
        {7,
         "GH",
         8,
         {{"氨基酸洗面奶", "支", 29.9},
          {"身体润肤乳", "瓶", 39.9},
          {"漱口水", "瓶", 19.9},
          {"剃须泡沫", "瓶", 32},
          {"一次性棉柔巾", "包", 12.9},
          {"护发素", "瓶", 35.9},
          {"牙线棒", "盒", 9.9},
          {"防晒乳", "支", 59},
          {"润唇膏", "支", 15.9},
          {"香皂", "块", 6.5}}},
        {8,
         "JJ",
         5,
         {{"不锈钢保温杯", "个", 69},
          {"硅胶锅铲", "把", 19.9},
          {"密封保鲜盒", "套", 29.9},
          {"合金筷", "把", 12.9},
          {"百洁布", "包", 6.9},
          {"衣物收纳袋", "个", 15.9},
          {"五孔插线板", "个", 39.9},
          {"节能灯泡", "个", 12.9},
          {"一次性手套", "盒", 9.9},
          {"陶瓷饭碗", "个", 8.9}}},
    };
    return list;
}

constexpr std::size_t kBrandCount = std::size(kBrands);

// Rounds to a tenth, so 1.89 becomes 1.9, and gives 0.5 at the least.
double shelfPrice(double value) {
    return std::max(0.5, std::round(value * 10.0) / 10.0);
}

double round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

// Each warehouse stocks only a tenth or so of these products, a few run out
// or fall to their alert quantity in the stores: the lists page, while a
// count task of the central warehouse stays a day's work.
std::optional<int> stockQuantity(std::int64_t warehouseId, int alert, DeterministicRandom& rng) {
    // nullopt means no stock row at all, unlike 0, which is a row for a product that has run out.
    // With alert 12, the nonzero central quantities lie between 24 and 360.
    if (warehouseId == 1) {
        if (!rng.chance(10))
            return std::nullopt;
        return rng.chance(5) ? 0 : rng.between(alert * 2, alert * 30);
    }
    if (!rng.chance(12))
        return std::nullopt;
    // One roll splits the stocked products: up to 8 gives 0, 9 to 25 a quantity no higher than the
    // alert, the rest one above it. With alert 12 that is 1 to 12 or 13 to 72.
    const int roll = rng.between(1, 100);
    if (roll <= 8)
        return 0;
    if (roll <= 25)
        return rng.between(1, alert);
    return rng.between(alert + 1, alert * 6);
}
} // namespace

void SeedAssortment::seed(Database& db) {
    for (const Supplier& s : kSuppliers)
        db.execute(
            "INSERT INTO suppliers (id, code, name, contact, phone, address) VALUES (?, ?, ?, ?, ?, ?)",
            {s.id, std::string(s.code), std::string(s.name), std::string(s.contact), std::string(s.phone),
             std::string(s.address)});
    // A unit such as 袋 comes up many times; OR IGNORE keeps the row already there.
    for (const Category& c : categories())
        for (const Goods& g : c.goods)
            db.execute("INSERT OR IGNORE INTO units (name) VALUES (?)", {std::string(g.unit)});

    const SeedClock clock;
    DeterministicRandom rng(20261201);
    auto product = db.prepare(
        "INSERT INTO products (store_id, category_id, supplier_id, product_code, name, spec, unit, barcode, "
        "cost_price, retail_price, alert_quantity, status, created_at, updated_at) "
        "VALUES (NULL, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    auto stock =
        db.prepare("INSERT INTO stock (warehouse_id, product_id, quantity, updated_at) VALUES (?, ?, ?, ?)");
    const std::vector<Category>& list = categories();
    // Rounds up: (3000 + 7) / 8 = 375 rounds over the categories. For 3001 it would be 376, and
    // the check on made would end the last round after one product.
    const std::size_t perCategory = (kProducts + list.size() - 1) / list.size();
    int made = 0;
    for (std::size_t k = 0; k < perCategory; ++k) {
        for (const Category& c : list) {
            if (made == kProducts)
                break;
            ++made;
            // Brand, goods and pack size run through their combinations, so no two repeat.
            const char* brand = kBrands[k % kBrandCount];
            const Goods& goods = c.goods[(k / kBrandCount) % c.goods.size()];
            // The pack changes slowest: k = 130 gives brand 130 % 12 = 10, goods 130 / 12 % 10 = 0
            // and pack 130 / 120 = 1.
            const Pack& pack = kPacks[(k / (kBrandCount * c.goods.size())) % std::size(kPacks)];
            char code[24];
            // The hyphen keeps LY-00001 apart from the catalogue's LY0001 style, as product_code
            // is unique.
            std::snprintf(code, sizeof code, "%s-%05zu", c.code, k + 1);
            char digits[24];
            // Twelve digits, to which ean13 adds the check digit. The counter runs on across
            // categories, and the catalogue's codes begin with 6931, so the two ranges do not
            // meet.
            std::snprintf(digits, sizeof digits, "69458%07d", made % 10'000'000);
            const double retail = shelfPrice(goods.price * pack.factor * (0.9 + rng.between(0, 25) / 100.0));
            const double cost = round2(retail * (0.65 + rng.between(0, 15) / 100.0));
            const int alert = retail >= 100 ? 3 : (retail >= 20 ? 6 : 12);
            // Odd rounds take a new supplier: category 1 gets index 1, id 10, while 4 and 8 wrap
            // to index 0, id 9.
            const std::int64_t supplierId = k % 2 == 0 ? c.supplierId : kSuppliers[c.id % 4].id;
            const std::string created = clock.timestamp(-rng.between(30, 300), 9);
            // SQLite takes new bindings only after a stepped statement is reset.
            product.reset();
            product
                .bindAll({c.id, supplierId, std::string(code), std::string(brand) + goods.name,
                          std::string(pack.spec), std::string(goods.unit), Barcode::ean13(digits), cost,
                          retail, double(alert), std::int64_t{rng.chance(3) ? 0 : 1}, created, created})
                .step();
            // Read before the stock inserts, which would replace it.
            const std::int64_t productId = db.lastInsertId();
            for (std::int64_t warehouseId = 1; warehouseId <= 4; ++warehouseId) {
                const std::optional<int> quantity = stockQuantity(warehouseId, alert, rng);
                if (!quantity)
                    continue;
                stock.reset();
                stock.bindAll({warehouseId, productId, double(*quantity), created}).step();
            }
        }
    }
}
