#pragma once

#include <string>
#include <vector>

// The demo catalogue, generated in memory the same way on every machine:
// categories, suppliers and products with valid EAN-13 unit codes, GTIN-14
// carton codes and, for some products, variants with codes of their own.
class SeedCatalog {
public:
    struct Category {
        int id = 0;
        std::string code;
        std::string name;
    };
    struct Supplier {
        int id = 0;
        std::string code;
        std::string name;
        std::string contact;
        std::string phone;
        std::string address;
    };
    struct Variant {
        std::string skuCode;
        std::string name;
        std::string barcode;
        double retailPrice = 0;
    };
    struct Product {
        int id = 0;
        int categoryId = 0;
        int supplierId = 0;
        std::string code;
        std::string name;
        std::string spec;
        std::string unit;
        std::string barcode;
        std::string boxBarcode; // empty when the product is not sold in cartons
        std::string boxUnit;
        int boxInner = 0;
        double costPrice = 0;
        double retailPrice = 0;
        double alertQuantity = 0;
        int shelfLifeDays = 0; // 0: no expiry date
        std::vector<Variant> variants;
    };

    static SeedCatalog build();

    std::vector<Category> categories;
    std::vector<Supplier> suppliers;
    std::vector<std::string> units;
    std::vector<Product> products;
};
