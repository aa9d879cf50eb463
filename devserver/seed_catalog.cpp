/*
 * Builds the hand-written demo catalogue in memory, without touching a database. The templates
 * describe categories with their brands and items; build crosses each item's pack sizes with the
 * category's brands and makes one product per combination. Ids, product codes and barcodes come
 * from counters, and prices from a random generator with a fixed seed, so the same templates give
 * the same catalogue each time. Reordering or inserting template entries renumbers the products
 * after them and shifts their prices.
 */
#include "seed_catalog.h"

#include "barcode.h"
#include "deterministic_random.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {
// One pack size of an item; price is what the category's first brand charges, and the other brands
// vary around it.
struct Spec {
    const char* spec;
    double price;
    int boxInner; // units per carton; 0: no carton code
};

// A kind of product that each brand of its category offers in each listed size.
struct Item {
    const char* name;
    const char* unit;
    std::vector<Spec> specs;
    // Copied to the product as it stands, 0 included.
    int shelfLifeDays;
    std::vector<const char*> variants; // flavours, colours or sizes with their own codes
};

struct Brand {
    const char* name;
    // Also the index into nextItemRef, so it must lie between 0 and 99999.
    int companyCode; // five digits after the country prefix
};

// A category and what is sold in it. It holds no id of its own: the position in the list decides
// that.
struct CategoryTemplate {
    const char* code;
    const char* name;
    // The id of an entry in the supplier list that build fills in, used for each product of the
    // category.
    int supplierId;
    std::vector<Brand> brands;
    std::vector<Item> items;
};

// Brands and makers are invented; the "69" prefix makes the codes look local.
const std::vector<CategoryTemplate>& templates() {
    // The first entry becomes category 1, the last 8. SeedAssortment refers to these ids, so a new
    // category belongs at the end.
    static const std::vector<CategoryTemplate> list{
        {"LY",
         "粮油调味",
         1,
         {{"禾丰", 31570}, {"北纬", 31571}, {"田园记", 31572}},
         {{"东北大米", "袋", {{"5kg", 32.9, 4}, {"10kg", 59.9, 2}}, 365, {}},
          {"长粒香米", "袋", {{"2.5kg", 19.9, 8}}, 365, {}},
          {"高筋小麦粉", "袋", {{"1kg", 7.9, 10}, {"2.5kg", 16.9, 6}}, 270, {}},
          {"压榨花生油", "桶", {{"1.8L", 39.9, 6}, {"5L", 99.0, 4}}, 540, {}},
          {"非转基因玉米油", "桶", {{"900ml", 16.9, 12}}, 540, {}},
          {"特级生抽", "瓶", {{"500ml", 9.9, 12}, {"1.28L", 19.8, 6}}, 720, {}},
          {"山西老陈醋", "瓶", {{"420ml", 7.5, 12}}, 720, {}},
          {"精制食用盐", "袋", {{"400g", 2.5, 40}}, 1095, {}},
          {"白砂糖", "袋", {{"454g", 6.8, 24}}, 720, {}},
          {"鸡精调味料", "袋", {{"200g", 8.9, 30}}, 540, {}},
          {"鲜味蚝油", "瓶", {{"510g", 10.9, 12}}, 540, {}},
          {"龙须挂面", "袋", {{"1kg", 8.5, 10}}, 365, {}}}},
        {"XX",
         "休闲食品",
         2,
         {{"悠品", 31580}, {"麦香坊", 31581}, {"小满", 31582}},
         {{"薯片", "袋", {{"70g", 6.5, 24}}, 270, {"原味", "黄瓜味", "番茄味", "烧烤味"}},
          {"苏打饼干", "盒", {{"400g", 12.9, 12}}, 270, {}},
          {"夹心饼干", "袋", {{"390g", 11.5, 12}}, 270, {}},
          {"每日坚果", "盒", {{"25g×7", 39.9, 8}}, 180, {}},
          {"风干牛肉干", "袋", {{"100g", 29.9, 20}}, 180, {"五香", "麻辣"}},
          {"九制话梅", "袋", {{"108g", 9.9, 30}}, 360, {}},
          {"黑巧克力", "块", {{"80g", 15.9, 24}}, 360, {}},
          {"即食海苔", "袋", {{"4.5g×12", 13.9, 20}}, 270, {}},
          {"山核桃瓜子", "袋", {{"500g", 18.9, 10}}, 180, {"原味", "焦糖"}},
          {"香辣锅巴", "袋", {{"180g", 7.9, 24}}, 240, {}}}},
        {"JS",
         "酒水饮料",
         3,
         {{"山泉谷", 31590}, {"青柠湾", 31591}, {"云岭", 31592}},
         {{"饮用天然水", "瓶", {{"550ml", 2.0, 24}, {"1.5L", 4.5, 12}, {"4L", 9.9, 6}}, 540, {}},
          {"无糖苏打水", "瓶", {{"410ml", 4.5, 24}}, 360, {}},
          {"柠檬红茶", "瓶", {{"500ml", 4.0, 15}}, 270, {}},
          {"100%橙汁", "盒", {{"1L", 15.9, 12}}, 240, {}},
          {"可乐型汽水", "罐", {{"330ml", 3.0, 24}}, 360, {}},
          {"维生素功能饮料", "瓶", {{"250ml", 6.0, 24}}, 360, {}},
          {"茉莉绿茶", "瓶", {{"500ml", 3.5, 15}}, 270, {}},
          {"精酿白啤", "罐", {{"500ml", 12.9, 12}}, 180, {}},
          {"冰纯啤酒", "瓶", {{"330ml", 5.5, 24}}, 270, {}},
          {"浓香型白酒", "瓶", {{"500ml", 168.0, 6}}, 0, {}},
          {"椰子水", "瓶", {{"330ml", 8.9, 12}}, 360, {}}}},
        {"RP",
         "乳品冷藏",
         7,
         {{"牧云", 31600}, {"青禾牧场", 31601}, {"鲜沐", 31602}},
         {{"全脂纯牛奶", "箱", {{"250ml×12", 49.9, 0}}, 180, {}},
          {"低脂高钙奶", "盒", {{"1L", 13.9, 12}}, 180, {}},
          {"风味酸奶", "杯", {{"200g", 5.9, 24}}, 21, {"原味", "草莓", "黄桃"}},
          {"巴氏鲜牛奶", "瓶", {{"950ml", 16.8, 8}}, 7, {}},
          {"儿童奶酪棒", "袋", {{"500g", 45.0, 10}}, 150, {}},
          {"原磨豆浆", "瓶", {{"300ml", 4.5, 20}}, 30, {}},
          {"黄油吐司", "袋", {{"400g", 12.8, 0}}, 7, {}},
          {"谷物鲜鸡蛋", "盒", {{"30枚", 29.9, 0}}, 30, {}}}},
        {"LD",
         "冷冻速食",
         4,
         {{"灶边", 31610}, {"北纬", 31571}},
         {{"三鲜水饺", "袋", {{"500g", 16.9, 12}, {"1kg", 29.9, 8}}, 365, {}},
          {"黑芝麻汤圆", "袋", {{"400g", 11.9, 16}}, 365, {}},
          {"鲜肉小馄饨", "袋", {{"300g", 12.5, 16}}, 365, {}},
          {"原味手抓饼", "袋", {{"900g", 19.9, 10}}, 365, {}},
          {"红烧牛肉面", "袋", {{"5连包", 14.5, 6}}, 180, {}},
          {"自热米饭", "盒", {{"375g", 16.9, 12}}, 270, {}},
          {"玉米火腿肠", "袋", {{"240g", 9.9, 30}}, 180, {}},
          {"柳州螺蛳粉", "袋", {{"330g", 13.9, 24}}, 180, {}}}},
        {"RH",
         "日化清洁",
         6,
         {{"净优", 31620}, {"澄明", 31621}},
         {{"薰衣草洗衣液", "瓶", {{"2kg", 29.9, 6}, {"3kg", 42.9, 4}}, 1095, {}},
          {"柠檬洗洁精", "瓶", {{"1.29kg", 13.9, 12}}, 1095, {}},
          {"洗衣凝珠", "盒", {{"30颗", 39.9, 12}}, 1095, {}},
          {"含氯消毒液", "瓶", {{"1.2kg", 12.9, 12}}, 730, {}},
          {"原木抽纸", "提", {{"3层×120抽×6包", 19.9, 6}}, 0, {}},
          {"有芯卷纸", "提", {{"4层×10卷", 25.9, 6}}, 0, {}},
          {"加厚垃圾袋", "卷", {{"45×50cm×100只", 9.9, 50}}, 0, {}},
          {"厨房湿巾", "包", {{"80片", 11.9, 24}}, 730, {}}}},
        {"GH",
         "个人护理",
         8,
         {{"柔语", 31630}, {"青黛", 31631}},
         {{"去屑洗发水", "瓶", {{"400ml", 39.9, 12}, {"750ml", 59.9, 8}}, 1095, {}},
          {"沐浴露", "瓶", {{"720ml", 35.9, 12}}, 1095, {}},
          {"清新牙膏", "支", {{"120g", 12.9, 48}}, 1095, {}},
          {"软毛牙刷", "盒", {{"2支装", 15.9, 48}}, 0, {}},
          {"保湿护手霜", "支", {{"50g", 19.9, 48}}, 1095, {}},
          {"抑菌洗手液", "瓶", {{"500ml", 16.9, 12}}, 1095, {}},
          {"纯棉卫生巾", "包", {{"日用10片", 13.9, 48}}, 1095, {}}}},
        {"JJ",
         "家居百货",
         5,
         {{"简居", 31640}, {"木子", 31641}, {"良物", 31642}},
         {{"食品保鲜膜", "卷", {{"30cm×50m", 12.9, 40}}, 0, {}},
          {"一次性纸杯", "袋", {{"50只", 6.9, 40}}, 0, {}},
          {"防滑晾衣架", "包", {{"10只装", 15.9, 20}}, 0, {}},
          {"5号碱性电池", "卡", {{"4粒", 12.0, 48}}, 0, {}},
          {"加厚收纳箱", "个", {{"45L", 39.9, 0}}, 0, {"蓝色", "灰色", "白色"}},
          {"耐热玻璃杯", "个", {{"350ml", 14.9, 24}}, 0, {}},
          {"居家拖鞋", "双", {{"EVA", 19.9, 0}}, 0, {"38-39码", "40-41码", "42-43码"}},
          {"纯棉中筒袜", "双", {{"均码", 9.9, 0}}, 0, {"黑色", "白色", "灰色"}}}},
    };
    return list;
}

double roundPrice(double value) {
    // Shelf prices end in .x0 or .90, as shops set them.
    double p = std::round(value * 10.0) / 10.0;
    // The floor keeps a very low price from rounding to 0.
    return std::max(0.5, p);
}

// Rounds to whole cents, for cost prices, which need not look like shelf prices.
double round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

// Pads with zeros on the left: 7 at width 4 gives 0007. A longer number is not cut, so callers
// keep within the width for codes of fixed length.
std::string digits(int value, int width) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    return buf;
}
} // namespace

// Makes the suppliers first, then walks category, item, size and brand in that order, and last
// turns the collected units into a list.
SeedCatalog SeedCatalog::build() {
    SeedCatalog c;
    DeterministicRandom rng(20240501);

    // The ids 1 to 8 are what the templates' supplierId values point to.
    c.suppliers = {
        {1, "GYS001", "嘉兴禾田粮油有限公司", "周建平", "0573-8211 4501", "浙江省嘉兴市南湖区粮城路 88 号"},
        {2, "GYS002", "浙江丰联食品有限公司", "沈丽华", "0571-8690 2203", "浙江省杭州市余杭区食品园区 12 号"},
        {3, "GYS003", "苏州清泉饮品有限公司", "陆志强", "0512-6621 7788", "江苏省苏州市吴中区清泉路 6 号"},
        {4, "GYS004", "宁波海晟冷链食品有限公司", "王海滨", "0574-8755 3120",
         "浙江省宁波市北仑区冷链物流园 3 号库"},
        {5, "GYS005", "杭州优家百货贸易有限公司", "许婷", "0571-8823 6655",
         "浙江省杭州市拱墅区商贸城 B 座 1207"},
        {6, "GYS006", "上海惠佳日化用品有限公司", "陈晓东", "021-5896 1432", "上海市嘉定区日化产业园 21 号"},
        {7, "GYS007", "绍兴牧歌乳业有限公司", "钱玉梅", "0575-8512 0098", "浙江省绍兴市柯桥区牧场路 1 号"},
        {8, "GYS008", "湖州芳草个护用品有限公司", "吴磊", "0572-2108 7766",
         "浙江省湖州市吴兴区工业大道 56 号"},
    };

    // Collects each unit once, however many products use it.
    std::set<std::string> unitSet;
    int categoryId = 0;
    int productId = 0;
    // The last item number given out per company code. It lives outside the category loop because
    // 北纬 (31571) appears in two categories and must go on counting there, or its barcodes would
    // repeat.
    std::vector<int> nextItemRef(100000, 0);
    for (const CategoryTemplate& t : templates()) {
        ++categoryId;
        c.categories.push_back({categoryId, t.code, t.name});
        // Starts again for each category; the category's letters in front keep the product codes
        // distinct.
        int seq = 0;
        for (const Item& item : t.items) {
            for (const Spec& spec : item.specs) {
                // Brands are the innermost loop, so LY0001 to LY0003 are the 5kg rice of three
                // brands and LY0004 is the first brand's 10kg bag. The index is needed to tell the
                // first brand from the others.
                for (std::size_t b = 0; b < t.brands.size(); ++b) {
                    const Brand& brand = t.brands[b];
                    Product p;
                    p.id = ++productId;
                    p.categoryId = categoryId;
                    p.supplierId = t.supplierId;
                    p.code = std::string(t.code) + digits(++seq, 4);
                    p.name = std::string(brand.name) + item.name;
                    p.spec = spec.spec;
                    p.unit = item.unit;
                    unitSet.insert(p.unit);
                    const auto nextCode = [&] {
                        // Incremented before use, so item numbers start at 1.
                        const int ref = ++nextItemRef[static_cast<std::size_t>(brand.companyCode)];
                        // Two, five and five digits make the twelve that ean13 completes with a
                        // check digit: the first product of 31570 is built from 693157000001.
                        return Barcode::ean13("69" + digits(brand.companyCode, 5) + digits(ref, 5));
                    };
                    // The product takes its number before its variants do: the first crisps of 悠品
                    // use 1 and their four flavours 2 to 5.
                    p.barcode = nextCode();
                    // With 0 the box fields keep their defaults and no carton code is made.
                    if (spec.boxInner > 0) {
                        p.boxInner = spec.boxInner;
                        p.boxUnit = "箱";
                        // The carton code is built on the unit's barcode with 1 as leading digit,
                        // so it uses up no item number.
                        p.boxBarcode = Barcode::gtin14('1', p.barcode);
                    }
                    // Brands differ a little in price; the first brand is the reference.
                    const double factor = b == 0 ? 1.0 : 0.9 + rng.between(0, 25) / 100.0;
                    // The first brand keeps the listed price and draws no random number. Another
                    // brand at factor 1.03 turns 32.9 into 33.9.
                    p.retailPrice = roundPrice(spec.price * factor);
                    // Based on the rounded retail price, at 68 to 80 percent of it, so cost stays
                    // below retail.
                    p.costPrice = round2(p.retailPrice * (0.68 + rng.between(0, 12) / 100.0));
                    // Decided after the brand factor: oil listed at 99.0 gets 6 from the first
                    // brand, but 3 from a brand whose price reaches 100.
                    p.alertQuantity = p.retailPrice >= 100 ? 3 : (p.retailPrice >= 20 ? 6 : 12);
                    p.shelfLifeDays = item.shelfLifeDays;
                    int v = 0;
                    for (const char* variantName : item.variants) {
                        Variant variant;
                        variant.name = variantName;
                        // Numbered from 01 within the product, as in XX0001-01.
                        variant.skuCode = p.code + "-" + digits(++v, 2);
                        variant.barcode = nextCode();
                        // Variants cost the same as their product.
                        variant.retailPrice = p.retailPrice;
                        p.variants.push_back(variant);
                    }
                    // The last use of p, which is moved from here.
                    c.products.push_back(std::move(p));
                }
            }
        }
    }
    // Carton units are not collected in the loop, so this one is added by hand; the set ignores it
    // if a product is already sold by it.
    unitSet.insert("箱");
    // The set hands the units over sorted by their bytes, so their order does not depend on the
    // templates'.
    c.units.assign(unitSet.begin(), unitSet.end());
    return c;
}
