/*
 * Reads the part shared by document lines, their id and product, and builds the title shown for a
 * line.
 */
#include "api/document_line.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

QString DocumentLine::title() const {
    if (!productName.isEmpty())
        return productName;
    // Product 42 without a name reads "商品#42"; with no id either, only "商品#" is left.
    return u"商品#"_s + (productId ? QString::number(*productId) : QString());
}

DocumentLine DocumentLine::fromJson(const Json& line) {
    DocumentLine out;
    out.id = jsonId(jsonAt(line, "id"));
    out.productId = jsonIntTruncOrNull(jsonAt(line, "product_id"));
    const Json& product = jsonAt(line, "product");
    if (jsonMap(product)) {
        out.productName = jsonFirstText(product, {"name"}, QString());
        out.unit = jsonFirstText(product, {"unit"}, QString());
        out.spec = jsonFirstText(product, {"spec"}, QString());
        // Codes are stored trimmed in this key order; blank ones are dropped, but equal ones are
        // not merged.
        for (const std::string_view key : {"barcode", "product_code", "box_barcode"})
            if (const QString code = jsonText(jsonAt(product, key)).trimmed(); !code.isEmpty())
                out.codes.push_back(code);
    }
    return out;
}
