#pragma once

#include "api/api_client.h"
#include "util/json_num.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// What the service knows about one scanned code.
class ErpScanHit {
public:
    bool matched = false;
    std::optional<Json> product;
    std::optional<QString> kind;
    std::optional<QString> unitName;
    std::optional<double> unitRate;
    std::optional<qint64> boxInner; // units per box when a box code matched
    std::optional<qint64> variantId;
    std::optional<Json> variant;

    static const ErpScanHit& noMatch();
};

// The product a matched code stands for, as the warehouse screens list it.
struct ErpScannedProduct {
    qint64 id = 0;
    QString name;
    QString spec;
    QString unit;
    double costPrice = 0;
    std::optional<qint64> variantId;
    std::optional<qint64> boxInner; // units per box when a box code matched
};

// Exactly one of the two is present.
struct ErpScanResolution {
    std::optional<QString> error;
    std::optional<ErpScanHit> hit;

    // The service knows the code.
    bool matched() const { return hit && hit->matched; }
    // The product of a matched code; nothing when the code matched nothing or
    // its product carries no id.
    std::optional<ErpScannedProduct> product() const;
};

// Turns a scanned code into the product it stands for: product, box and
// variant barcodes are known to the service only.
class ErpBarcodeApi {
public:
    explicit ErpBarcodeApi(ErpApiClient& api)
        : m_api(api) {}

    QCoro::Task<ErpScanResolution> resolve(QString code);

private:
    ErpApiClient& m_api;
};
