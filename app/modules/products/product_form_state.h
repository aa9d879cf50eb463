#pragma once

#include "modules/products/product_api.h"
#include "modules/products/product_row.h"
#include "screens/common/action_runner.h"
#include "toolkit/screen_host.h"
#include "util/json.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class ApiException;
class ErpApiClient;

// The product form: what was entered, its rules, and the save that creates
// or updates the product of one store. The dialog that shows it is the
// host's form (request()); everything it decides lives here.
class ProductFormState : public QObject {
    Q_OBJECT
public:
    // The form's inputs, in the order it shows them; also the index of each
    // in the form's values.
    enum Field { name, barcode, code, spec, unit, cost, retail, category, desc, enabled, fieldCount };

    // `product` absent: a new product.
    ProductFormState(ErpApiClient& client, ScreenHost& host, qint64 storeId,
                     std::optional<ProductRow> product, QObject* parent = nullptr);

    bool isEditing() const { return m_product.has_value(); }
    // The dialog: its fields with their starting values, the categories it
    // loads as it opens, and its save.
    FormRequest request();

    // Takes what the form holds (one value per Field).
    void setValues(const QStringList& values);
    QString text(Field field) const;
    bool isEnabled() const { return m_enabled; }
    std::optional<qint64> categoryId() const { return m_categoryId; }
    const std::vector<ProductCategory>& categories() const { return m_categories; }
    bool saving() const { return m_saving.busy(); }
    // What the last save that failed said; the message under each field that
    // broke a rule (empty where none did).
    const std::optional<QString>& formError() const { return m_formError; }
    const QStringList& fieldErrors() const { return m_fieldErrors; }

    // Checks the rules; the messages go under their fields.
    bool validate();
    // What a save sends.
    Json body() const;
    // The drop-down's choices, in order; none when the service gave none.
    QCoro::Task<QStringList> loadCategories();
    // True once the service took the product. Ignored while a save runs.
    QCoro::Task<bool> save();

Q_SIGNALS:
    void changed();

private:
    // The service's refusal of a field also shows under that field.
    void showServiceFieldErrors(const ApiException& error);
    ErpApiClient& m_client;
    std::optional<ProductRow> m_product;
    qint64 m_storeId;
    QStringList m_texts; // indexed by Field; category and enabled are kept apart
    bool m_enabled = true;
    std::optional<qint64> m_categoryId;
    std::vector<ProductCategory> m_categories;
    QStringList m_fieldErrors;
    std::optional<QString> m_formError;
    ActionRunner m_saving;
};
