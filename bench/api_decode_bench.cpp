// Turning a list answer into rows: the work the client does for every page of
// products a screen loads (decode the text, then copy the rows out).
#include "api/api_client.h"
#include "util/json_num.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace Qt::StringLiterals;

namespace {

// A paginated product list the way the service sends it: 2,000 rows with
// Chinese names, barcodes, prices as text and nested category objects.
QString productListAnswer(int rows) {
    static const char16_t* const names[] = {u"农夫山泉饮用天然水 550ml", u"可口可乐 330ml 罐装",
                                            u"康师傅红烧牛肉面 五连包",  u"伊利纯牛奶 250ml×24",
                                            u"金龙鱼大豆油 5L",          u"维达抽纸 3层120抽"};
    QString out = u"{\"data\":{\"current_page\":1,\"data\":["_s;
    for (int i = 0; i < rows; ++i) {
        if (i)
            out += u',';
        const QString id = QString::number(10000 + i);
        out +=
            u"{\"id\":"_s + id + u",\"sku\":\"SKU"_s + id + u"\",\"name\":\""_s +
            QString::fromUtf16(names[i % 6]) + u"\",\"barcode\":\"69"_s +
            QString::number(10000000000LL + i * 7919LL) + u"\",\"box_code\":\"1"_s +
            QString::number(3000000000000LL + i) + u"\",\"unit\":\"瓶\",\"spec\":\"550ml\",\"price\":\""_s +
            QString::number(2.5 + (i % 40) * 0.75, 'f', 2) + u"\",\"cost_price\":"_s +
            QString::number(1.2 + (i % 30) * 0.5, 'f', 2) + u",\"stock\":"_s + QString::number(i % 500) +
            u",\"category\":{\"id\":"_s + QString::number(i % 12) + u",\"name\":\"饮料\"},\"is_batch\":"_s +
            (i % 3 ? u"false"_s : u"true"_s) + u",\"expiry_date\":\"2026-0"_s + QString::number(1 + i % 9) +
            u"-15\",\"remark\":null,\"updated_at\":\"2024-05-01T08:30:00.000000Z\"}"_s;
    }
    out += u"],\"last_page\":1,\"per_page\":2000,\"total\":"_s + QString::number(rows) + u"}}"_s;
    return out;
}

void decodeProductList(benchmark::State& state) {
    const QString text = productListAnswer(int(state.range(0)));
    for (auto _ : state) {
        const ApiResult<Json> result = ErpApiClient::decodeAnswer(200, text);
        std::vector<Json> rows = ErpApiClient::extractList(result.data());
        benchmark::DoNotOptimize(rows.data());
        if (rows.size() != size_t(state.range(0)))
            state.SkipWithError("wrong row count");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.toUtf8().size());
    state.SetLabel("one answer");
}
BENCHMARK(decodeProductList)->Arg(2000)->Unit(benchmark::kMillisecond);

// The two halves apart, to see where an answer's time goes.
void decodeOnly(benchmark::State& state) {
    const QString text = productListAnswer(int(state.range(0)));
    for (auto _ : state) {
        ApiResult<Json> result = ErpApiClient::decodeAnswer(200, text);
        benchmark::DoNotOptimize(result.data());
    }
}
BENCHMARK(decodeOnly)->Arg(2000)->Unit(benchmark::kMillisecond);

void extractOnly(benchmark::State& state) {
    const ApiResult<Json> result = ErpApiClient::decodeAnswer(200, productListAnswer(int(state.range(0))));
    for (auto _ : state) {
        std::vector<Json> rows = ErpApiClient::extractList(result.data());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(extractOnly)->Arg(2000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
